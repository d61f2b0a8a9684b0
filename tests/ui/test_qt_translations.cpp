// Qt's own dialogs in the language of the string table: a German file dialog, looked
// at through its buttons and labels and saved as a picture for a look.

#include "UiTestApp.h"

#include "host/HostState.h"
#include "host/modResources.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/QtTranslations.h"
#include "system/LanguageHost.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

using ui::DialogRequest;
using ui::DialogResponse;
using ui::DialogService;

TEST(QtTranslations, LanguageFoldersNameQtLocales) {
    const struct {
        const char* folder;
        const char* locale;
    } cases[] = {
        {"german", "de"},   {"German", "de"}, {"chinese", "zh_TW"}, {"chinese-simplified", "zh_CN"},
        {"japanese", "ja"}, {"english", ""},  {"klingon", ""},      {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::qtLocaleForLanguage(c.folder), c.locale) << c.folder;
}

// What a dialog says: the texts of its buttons and labels, without the & of their
// shortcut keys.
QStringList textsOf(QDialog& dialog) {
    QStringList texts;
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            texts << b->text().remove('&');
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            texts << l->text().remove('&');
    return texts;
}

class QtDialogLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        uiTestApp();
        DialogService::instance().setHeadless(false);
        DialogService::instance().clearResponders();
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
            GTEST_SKIP() << "Qt's German translation is not installed (qt6-translations-l10n, scripts/install-deps)";
    }
    void TearDown() override {
        ui::useQtTranslations("english");
        host::resetHostState();
        host::resetStrings();
        DialogService::instance().clearResponders();
    }

    // Opens the service's open-file dialog, keeps what it says and a picture of it
    // (saved as `picture` in the test's working folder), and cancels it.
    QStringList openDialogSays(const QString& picture) {
        QStringList texts;
        DialogService::instance().queueResponder([&](const DialogRequest&, QDialog& dialog) {
            texts = textsOf(dialog);
            const QPixmap shot = dialog.grab();
            EXPECT_FALSE(shot.isNull());
            EXPECT_GT(shot.width(), 100);
            const QString path = QDir::current().absoluteFilePath(picture);
            EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
            return DialogResponse::cancel();
        });
        DialogRequest request;
        request.kind = ui::DialogKind::OpenFile;
        request.filter = "Bitmap (*.Compare.BMP)|*.Compare.BMP";
        EXPECT_EQ(DialogService::instance().getOpenFileName(request), "");
        return texts;
    }
};

TEST_F(QtDialogLanguage, AGermanStringTableGivesAGermanFileDialogAndEnglishTakesItBack) {
    // Through the texts, as the viewer loads them: the host's language is German.
    auto host = std::make_shared<testing_host::LanguageHost>();
    host->language = "german";
    host::HostApp = host;
    ASSERT_TRUE(host::LoadStrings()) << host::stringsLastError();

    const QStringList german = openDialogSays("german-file-dialog.png");
    EXPECT_TRUE(german.contains("Abbrechen")) << german.join(" | ").toStdString();
    EXPECT_TRUE(german.contains("Öffnen")) << german.join(" | ").toStdString();
    EXPECT_TRUE(german.contains("Dateiname:")) << german.join(" | ").toStdString();
    EXPECT_FALSE(german.contains("Cancel")) << german.join(" | ").toStdString();

    EXPECT_FALSE(ui::useQtTranslations("english"));
    const QStringList english = openDialogSays("english-file-dialog.png");
    EXPECT_TRUE(english.contains("Cancel")) << english.join(" | ").toStdString();
    EXPECT_TRUE(english.contains("Open")) << english.join(" | ").toStdString();
}

TEST_F(QtDialogLanguage, ChineseLoadsTheTranslationNamedWithItsTerritory) {
    // Qt's file names carry the territory (qtbase_zh_TW.qm), which the loader must find.
    EXPECT_EQ(ui::useQtTranslations("chinese"),
              QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_TW.qm"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel") == "Cancel",
              !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_TW.qm"));
}

} // namespace
