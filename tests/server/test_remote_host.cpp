#include "BusClient.h"

#include "drawhost/BuiltInDocument.h"
#include "drawhost/BuiltInFrame.h"
#include "drawhost/BuiltInHost.h"
#include "drawhost/BuiltInSheet.h"
#include "host/LateBoundHost.h"
#include "platform/automation/AutomationError.h"
#include "server/AutomationServer.h"
#include "server/ExporterRegistry.h"
#include "server/HostInterfaces.h"
#include "server/RemoteObject.h"
#include "support/BmpFixture.h"

#include <QFileInfo>

#include <unistd.h>

using namespace testbus;

namespace {

// The built-in drawing host served on a connection of its own, as a host process
// serves itself, and reached through the proxy from the test's connection.
class RemoteHost : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        auto& registry = server::ExporterRegistry::instance();
        registry.add(server::hostDocumentFace(&drawhost::BuiltInDocument::Table()));
        registry.add(server::hostSheetFace(&drawhost::BuiltInSheet::Table()));
        registry.add(server::hostFrameFace(&drawhost::BuiltInFrame::Table()));
        registry.add(server::hostApplicationFace(&drawhost::BuiltInHost::Table()));
        hostBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "remote-host");
        hostServer_ = std::make_unique<server::AutomationServer>(hostBus_);
        QString error;
        ASSERT_TRUE(hostServer_->start("org.corvane.TestHost", &error)) << error.toStdString();
        builtIn_ = std::make_shared<drawhost::BuiltInHost>();
        const QString path = hostServer_->exportOwnObject(builtIn_);
        proxy_ = std::make_shared<server::RemoteObject>(QDBusConnection::sessionBus(), "org.corvane.TestHost", path,
                                                        server::hostApplicationFace());
        host_ = std::make_unique<host::LateBoundHost>(proxy_);
    }
    void TearDown() override {
        host_.reset();
        hostServer_.reset();
        QDBusConnection::disconnectFromBus("remote-host");
    }

    QDBusConnection hostBus_{QString()};
    std::unique_ptr<server::AutomationServer> hostServer_;
    std::shared_ptr<drawhost::BuiltInHost> builtIn_;
    std::shared_ptr<server::RemoteObject> proxy_;
    std::unique_ptr<host::LateBoundHost> host_;
};

} // namespace

TEST_F(RemoteHost, TheHostInterfaceWorksThroughTheProxyWithDocumentsAndSheetsAsObjects) {
    EXPECT_EQ(host_->RevisionNumber(), drawhost::BuiltInHost::kRevision);
    EXPECT_EQ(host_->GetCurrentLanguage(), builtIn_->GetCurrentLanguage());
    EXPECT_EQ(host_->GetUserPreference(5009, automation::Variant()).toInt32(), 0);
    EXPECT_TRUE(host_->AddMenuItem(2, 7, "Tavrello...@Compare", 0, "StartCompare", "UpdateStartCompare", ""));
    ASSERT_EQ(builtIn_->menuItems().size(), 1u);
    host_->setVisible(true);
    EXPECT_TRUE(builtIn_->Visible());
    auto frame = host_->Frame();
    ASSERT_TRUE(frame);
    frame->EnableWindow(false);
    EXPECT_FALSE(builtIn_->Frame()->enabled());

    testsupport::TempDir dir;
    const std::string drawing = testsupport::writeAsciiBmp(dir, "drawing.bmp", {"#...", "....", "...#"});
    int32_t errors = -1, warnings = -1;
    auto doc = host_->OpenDoc6(drawing, 1, 0, "", errors, warnings);
    ASSERT_TRUE(doc) << host_->LastErrorText();
    EXPECT_EQ(errors, 0); // by-reference results come back from the other side
    EXPECT_EQ(doc->GetPathName(), drawing);
    EXPECT_EQ(doc->GetTitle(), "drawing.bmp");
    auto sheet = doc->GetCurrentSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->GetName().empty());
    EXPECT_TRUE(doc->SelectByID(sheet->GetName(), "SHEET", 0, 0, 0));
    doc->ViewZoomToSelection();
    const std::string rendering = dir.file("rendering.bmp");
    EXPECT_TRUE(doc->SaveBMP(rendering, 100, 76));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(rendering)));
    EXPECT_EQ(doc->GetActiveSketch2(), nullptr); // Nothing crosses as ("", "/")
    EXPECT_TRUE(host_->ActiveDoc());

    auto missing = host_->OpenDoc6(dir.file("none.pdf"), 1, 0, "", errors, warnings);
    EXPECT_FALSE(missing);
    EXPECT_NE(errors, 0);
    EXPECT_FALSE(host_->LastErrorText().empty());
}

TEST_F(RemoteHost, TheProcessIdComesFromTheBusAndAHostThatLeftFailsAtOnce) {
    EXPECT_EQ(host_->GetProcessID(), static_cast<int32_t>(getpid()));

    // The host's process ends: its connection goes with the last reference to it.
    hostServer_.reset();
    hostBus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("remote-host");
    ASSERT_TRUE(waitUntil([] {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered("org.corvane.TestHost").value();
    }));
    for (const char* what : {"RevisionNumber", "GetProcessID"}) {
        try {
            if (std::string(what) == "RevisionNumber")
                host_->RevisionNumber();
            else
                host_->GetProcessID();
            ADD_FAILURE() << what << " of a host that left succeeded";
        } catch (const automation::AutomationError& e) {
            EXPECT_EQ(e.number(), automation::err::E_FAIL) << what;
            EXPECT_NE(std::string(e.what()).find("org.corvane.TestHost"), std::string::npos) << e.what();
        }
    }
}
