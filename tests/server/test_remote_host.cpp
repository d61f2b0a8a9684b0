#include "BusClient.h"

#include "drawhost/BuiltInDocument.h"
#include "drawhost/BuiltInFrame.h"
#include "drawhost/BuiltInHost.h"
#include "drawhost/BuiltInSheet.h"
#include "host/HostObject.h"
#include "host/LateBoundHost.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "server/ApplicationExporter.h"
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
        // The serving side's faces carry the dispatch tables of the built-in classes. They are
        // registered before the host is exported, documents, sheets and frames included, because
        // calls on the host hand those out as objects.
        registry.add(server::hostDocumentFace(&drawhost::BuiltInDocument::Table()));
        registry.add(server::hostSheetFace(&drawhost::BuiltInSheet::Table()));
        registry.add(server::hostFrameFace(&drawhost::BuiltInFrame::Table()));
        registry.add(server::hostApplicationFace(&drawhost::BuiltInHost::Table()));
        hostBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "remote-host");
        hostServer_ = std::make_unique<server::AutomationServer>(hostBus_);
        QString error;
        ASSERT_TRUE(hostServer_->start("org.corvane.TestHost", &error)) << error.toStdString();
        builtIn_ = std::make_shared<drawhost::BuiltInHost>();
        // The export yields the object path, which together with the bus name is all the proxy
        // gets to find the host.
        const QString path = hostServer_->exportOwnObject(builtIn_);
        // The proxy uses the shared session connection and not hostBus_, so the calls go over the
        // bus. Its face is made without a dispatch table.
        proxy_ = std::make_shared<server::RemoteObject>(QDBusConnection::sessionBus(), "org.corvane.TestHost", path,
                                                        server::hostApplicationFace());
        host_ = std::make_unique<host::LateBoundHost>(proxy_);
    }
    void TearDown() override {
        // The wrapper goes before the server that answers it, and the connection is closed last.
        host_.reset();
        hostServer_.reset();
        QDBusConnection::disconnectFromBus("remote-host");
    }

    QDBusConnection hostBus_{QString()};
    std::unique_ptr<server::AutomationServer> hostServer_;
    // The same object that is exported, kept here so that tests can compare what the proxy reports
    // with the host's real state.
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
    // The item was added through the proxy but is counted on the host itself, which shows that the
    // call took effect there.
    ASSERT_EQ(builtIn_->menuItems().size(), 1u);
    host_->setVisible(true);
    EXPECT_TRUE(builtIn_->Visible());
    auto frame = host_->Frame();
    ASSERT_TRUE(frame);
    // The frame came back as an object over the bus; disabling it must change the frame that the
    // host itself holds.
    frame->EnableWindow(false);
    EXPECT_FALSE(builtIn_->Frame()->enabled());

    testsupport::TempDir dir;
    const std::string drawing = testsupport::writeAsciiBmp(dir, "drawing.bmp", {"#...", "....", "...#"});
    // Both start at -1, so the 0 expected below can only have been written back by the call.
    int32_t errors = -1, warnings = -1;
    auto doc = host_->OpenDoc6(drawing, 1, 0, "", errors, warnings);
    ASSERT_TRUE(doc) << host_->LastErrorText();
    EXPECT_EQ(errors, 0); // by-reference results come back from the other side
    EXPECT_EQ(doc->GetPathName(), drawing);
    EXPECT_EQ(doc->GetTitle(), "drawing.bmp");
    auto sheet = doc->GetCurrentSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->GetName().empty());
    // The name selected here came from the sheet's own answer, so the test does not depend on what
    // the host calls its sheets.
    EXPECT_TRUE(doc->SelectByID(sheet->GetName(), "SHEET", 0, 0, 0));
    doc->ViewZoomToSelection();
    const std::string rendering = dir.file("rendering.bmp");
    EXPECT_TRUE(doc->SaveBMP(rendering, 100, 76));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(rendering)));
    EXPECT_EQ(doc->GetActiveSketch2(), nullptr); // Nothing crosses as ("", "/")
    EXPECT_TRUE(host_->ActiveDoc());

    // The file was never created. errors is 0 from the successful open above, so a nonzero value
    // must come from this call.
    auto missing = host_->OpenDoc6(dir.file("none.pdf"), 1, 0, "", errors, warnings);
    EXPECT_FALSE(missing);
    EXPECT_NE(errors, 0);
    EXPECT_FALSE(host_->LastErrorText().empty());
}

TEST_F(RemoteHost, TheProcessIdComesFromTheBusAndAHostThatLeftFailsAtOnce) {
    // The host is served from this very process, so its id on the bus equals the test's own.
    EXPECT_EQ(host_->GetProcessID(), static_cast<int32_t>(getpid()));

    // The host's process ends: its connection goes with the last reference to it.
    hostServer_.reset();
    // The member holds a reference as well; assigning an empty connection lets it go, without
    // which the bus name would stay owned.
    hostBus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus("remote-host");
    // The bus daemon learns of the closed connection a little later, so the name is polled until
    // it is gone.
    ASSERT_TRUE(waitUntil([] {
        return !QDBusConnection::sessionBus().interface()->isServiceRegistered("org.corvane.TestHost").value();
    }));
    // The two calls take different ways: the revision is asked of the host, the process id of the
    // bus. Both must end in the same error number and name the missing service in the text.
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

namespace {

// Stands in for the add-in class: ConnectToCorvane asks the host it was given for its
// revision and process id, as the add-in does at connect.
class AddinStandIn final : public automation::DispatchObject {
public:
    static const automation::DispatchTable& Table() {
        static const automation::DispatchTable table(
            "_Application", {{"ConnectToCorvane", 0x60020000, uint8_t(automation::InvokeKind::Method), 2, 0},
                             {"DisconnectFromCorvane", 0x60020001, uint8_t(automation::InvokeKind::Method), 0, 0}});
        return table;
    }
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind,
                               std::vector<automation::Variant>& args) override {
        if (dispid == 0x60020000) {
            // args[0] is the host reference, which has become a callable object by now, and
            // args[1] the cookie. The calls on hostApp go back over the bus while the caller still
            // waits for its own reply. If one throws, the fields after it keep their initial
            // values.
            auto hostApp = host::asHostApplication(args[0].object());
            revision = hostApp->RevisionNumber();
            hostProcessId = hostApp->GetProcessID();
            cookie = args[1].toInt32();
        }
        return automation::Variant::fromBool(true);
    }
    // Stays empty until the host has answered, which is how a test can tell that a refused connect
    // never got that far.
    std::string revision;
    int32_t hostProcessId = 0;
    int32_t cookie = 0;
};

class ConnectFromHost : public RemoteHost {
protected:
    void SetUp() override {
        // The base fixture comes first, because the reference built at the end needs the path of
        // its proxy.
        RemoteHost::SetUp();
        server::registerApplicationExporter(&AddinStandIn::Table());
        // The factory keeps the instance it creates in addin_, so the test can inspect the object
        // the server really called. It captures the fixture, so TearDown has to unregister the
        // class before the fixture is destroyed.
        automation::ClassRegistry::instance().registerClass("Tavrello.Application", [this] {
            addin_ = std::make_shared<AddinStandIn>();
            return addin_;
        });
        tavrelloBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "tavrello-side");
        tavrello_ = std::make_unique<server::AutomationServer>(tavrelloBus_);
        QString error;
        ASSERT_TRUE(tavrello_->start(server::names::Service, &error)) << error.toStdString();
        // The bus name and path a caller passes to say which host it is; both tests send this same
        // reference.
        hostObject_ = server::ObjectRef{"org.corvane.TestHost", QDBusObjectPath(proxy_->path())};
    }
    void TearDown() override {
        tavrello_.reset();
        QDBusConnection::disconnectFromBus("tavrello-side");
        // The class registry outlives the fixture, and a factory left in it would write to a
        // destroyed object.
        automation::ClassRegistry::instance().unregisterClass("Tavrello.Application");
        RemoteHost::TearDown();
    }
    // A call from `from` to the add-in, the event loop running (both ends are here).
    QDBusMessage connectFrom(const QDBusConnection& from) {
        // The same connection creates the add-in and then connects it, so for both steps the
        // server sees one caller, whose identity the reference is measured against.
        QDBusMessage made = callAsync(from, server::names::Service, server::names::RootPath,
                                      server::names::FactoryInterface, "CreateObject", {"Tavrello.Application"});
        const QString app = made.arguments().value(0).value<QDBusObjectPath>().path();
        return callAsync(from, server::names::Service, app, "org.tavrello.Tavrello.Application", "ConnectToCorvane",
                         {QVariant::fromValue(hostObject_), 42});
    }

    std::shared_ptr<AddinStandIn> addin_;
    QDBusConnection tavrelloBus_{QString()};
    std::unique_ptr<server::AutomationServer> tavrello_;
    server::ObjectRef hostObject_;
};

} // namespace

TEST_F(ConnectFromHost, TheHostPassesItselfAndIsCalledBackBeforeTheConnectReturns) {
    // hostBus_ owns the name org.corvane.TestHost, so here the caller and the host it passes are
    // the same connection.
    QDBusMessage r = connectFrom(hostBus_);
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << describe(r);
    EXPECT_EQ(r.arguments().value(0), QVariant(true));
    ASSERT_TRUE(addin_);
    EXPECT_EQ(addin_->revision, drawhost::BuiltInHost::kRevision);
    EXPECT_EQ(addin_->hostProcessId, static_cast<int32_t>(getpid())); // the bus daemon's word
    EXPECT_EQ(addin_->cookie, 42);
}

TEST_F(ConnectFromHost, AClientCannotConnectAHostThatIsNotItself) {
    // The shared session connection does not own the host's name, so the same reference that works
    // from hostBus_ is refused from here.
    QDBusMessage r = connectFrom(QDBusConnection::sessionBus());
    EXPECT_EQ(r.errorName(), server::names::ErrorPrefix + "Basic5") << describe(r);
    // Creating the add-in is open to this client as well; it is the connect that fails, before the
    // add-in has asked the host anything.
    ASSERT_TRUE(addin_);
    EXPECT_TRUE(addin_->revision.empty()) << "the add-in was connected to a host the caller does not own";
}
