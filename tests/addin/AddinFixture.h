/*
 * Gives each add-in test a fresh Application in a controlled environment and puts the process back
 * afterwards. SetUp redirects settings and TEMP, resets the program-wide host state, and hooks the
 * dialog service before the object exists, so whatever the object asks for is counted. TearDown
 * ends the object first, then closes leftover windows, and only then unhooks the observer.
 */
#pragma once

// An Application object on the offscreen platform, headless, with private settings,
// a private TEMP folder, a count of its evtTaskDone events and a record of every
// dialog and message asked for.

#include "support/BmpFixture.h"
#include "support/ScriptedHost.h"
#include "viewer/ViewerFixture.h"

#include "addin/Application.h"
#include "addin/ViewerWindows.h"
#include "host/HostState.h"
#include "host/modResources.h"
#include "platform/ui/DialogService.h"
#include "viewer/frmPixViewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class AddinTest : public testing::Test {
protected:
    void SetUp() override {
        viewerTestApp();
        ASSERT_TRUE(settingsDir.isValid());
        // The path must be set before the first store call, or that value would land in the user's
        // real settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        store("Resolution", "1"); // small renderings keep the comparisons quick
        host::resetHostState();
        host::resetStrings();
        // Copied into a string at once, because the pointer from getenv may no longer hold after
        // setenv.
        oldTemp = std::getenv("TEMP") ? std::getenv("TEMP") : "";
        // Tells an unset TEMP from an empty one, since oldTemp is "" for both and TearDown must
        // restore the right one.
        hadTemp = std::getenv("TEMP") != nullptr;
        setenv("TEMP", temp.path().c_str(), 1);
        auto& dialogs = ui::DialogService::instance();
        dialogs.clearResponders();
        dialogs.setHeadless(true);
        dialogs.setObserver([this](const ui::DialogRequest& r) {
            if (r.kind == ui::DialogKind::Message)
                messages.push_back(r.text.toStdString());
            else
                ++fileOrColorDialogs;
        });
        app = std::make_shared<host::addin::Application>();
        app->connectSink([this](const automation::DispatchMember& e, const std::vector<automation::Variant>&) {
            if (e.name == "evtTaskDone")
                ++taskDone;
        });
    }
    void TearDown() override {
        // The object goes before the windows, so closing them below has no living object to report
        // to.
        app.reset();
        // Windows still open from a test are closed, and deleted before the next test.
        for (int i = 0; i < 3 && host::addin::ViewerWindows::count() > 0; ++i)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* viewer = qobject_cast<viewer::frmPixViewer*>(w))
                    viewer->Unload();
        // No event loop runs between tests, so pending deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto& dialogs = ui::DialogService::instance();
        // The observer captures this fixture and the dialog service outlives it; left in place, it
        // would write to a destroyed object.
        dialogs.setObserver({});
        dialogs.setHeadless(false);
        host::resetHostState();
        if (hadTemp)
            setenv("TEMP", oldTemp.c_str(), 1);
        else
            unsetenv("TEMP");
    }

    static void store(const char* key, const char* value) {
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavrello"), QStringLiteral("Tavrello"));
        s.setValue(QStringLiteral("Options/") + QString::fromLatin1(key), QString::fromLatin1(value));
    }

    // The environment variable wins over the source path built in at compile time, so the tests
    // can run against a moved tree.
    static std::string sample(const char* name) {
        const char* source = std::getenv("TAVRELLO_SOURCE_DIR");
        return std::string(source ? source : TAVRELLO_SOURCE_TREE) + "/examples/" + name;
    }

    QTemporaryDir settingsDir;
    TempDir temp;
    TempDir out;
    std::string oldTemp;
    bool hadTemp = false;
    std::shared_ptr<host::addin::Application> app;
    int taskDone = 0;
    std::vector<std::string> messages;
    int fileOrColorDialogs = 0;
};

} // namespace testsupport
