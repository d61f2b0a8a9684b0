/*
 * Tests how events and returned objects cross the bus, with server and client in one process on
 * two connections. A small test class is registered and exported, the client creates it through
 * the factory, and the tests can also reach that same instance directly through the fixture. An
 * event raised on the object goes through the server to the bus and comes back as a signal to the
 * counter. Object counts show who still holds what after each release.
 */
#include "BusClient.h"
#include "SignalCounter.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/automation/EventSource.h"
#include "server/AutomationServer.h"
#include "server/ClassExporter.h"

using namespace testbus;
using automation::InvokeKind;
using automation::Variant;
namespace names = server::names;

namespace {

// An object with an event interface, as Application has one: makeEvent raises
// evtTaskDone, MakeChild hands out a new object of its class.
class Announcer final : public automation::DispatchObject, public automation::EventSource {
public:
    // The same ids go into the dispatch table and the exporter entries in SetUp; they must agree,
    // as invoke() sees only the number.
    static constexpr int32_t MakeEvent = 0x60030004;
    static constexpr int32_t MakeChild = 0x60030005;

    const automation::DispatchTable& dispatchTable() const override {
        // Static, so the returned reference stays valid and one table serves every instance.
        static const automation::DispatchTable table("_Announcer",
                                                     {{"makeEvent", MakeEvent, uint8_t(InvokeKind::Method), 0, 0},
                                                      {"MakeChild", MakeChild, uint8_t(InvokeKind::Method), 0, 0}});
        return table;
    }
    const automation::DispatchTable& eventTable() const override {
        static const automation::DispatchTable table("__Announcer",
                                                     {{"evtTaskDone", 1, uint8_t(InvokeKind::Method), 0, 0}});
        return table;
    }
    // Any id other than MakeEvent is answered with a new object. The child is made here and not by
    // the registered factory, so created in the fixture still points to the parent.
    Variant invoke(int32_t dispid, InvokeKind, std::vector<Variant>&) override {
        if (dispid == MakeEvent) {
            raise();
            return {};
        }
        return Variant::fromObject(std::make_shared<Announcer>());
    }
    // 1 is the id of evtTaskDone in eventTable(). Being public, it lets a test raise the event
    // without a bus call.
    void raise() { raiseEvent(1); }
};

const QString AnnouncerInterface = QStringLiteral("org.tavrello.Tavrello.Announcer");

class EventsOverTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Keeping a copy in created gives the test the very object the server exports. The lambda
        // captures the fixture, so it must be unregistered before the fixture is gone.
        automation::ClassRegistry::instance().registerClass("Test.Announcer", [this] {
            created = std::make_shared<Announcer>();
            return created;
        });
        auto exporter =
            std::make_shared<server::ClassExporter>("Test.Announcer", "_Announcer", AnnouncerInterface, "Announcer");
        // The entry has no parameters and wire type None, so the reply is empty; Object in the
        // next entry makes the result a reference to an exported object.
        exporter->addMethod({"makeEvent", Announcer::MakeEvent, InvokeKind::Method, {}, server::WireType::None, {}});
        exporter->addMethod({"MakeChild", Announcer::MakeChild, InvokeKind::Method, {}, server::WireType::Object, {}});
        server::ExporterRegistry::instance().add(exporter);
        // The server needs a connection apart from client_, or both ends would share one unique
        // bus name and could not be told apart as owner and caller.
        serverBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "in-process-server");
        server_ = std::make_unique<server::AutomationServer>(serverBus_);
        QString error;
        ASSERT_TRUE(server_->start(names::Service, &error)) << error.toStdString();
    }
    // The server goes first, while its connection and the registered class are still there.
    void TearDown() override {
        server_.reset();
        QDBusConnection::disconnectFromBus("in-process-server");
        automation::ClassRegistry::instance().unregisterClass("Test.Announcer");
    }
    QDBusMessage callServer(const QString& path, const QString& iface, const QString& member) {
        // The server answers from this same thread, so a call that blocked it would keep the reply
        // from being made.
        return callAsync(client_, names::Service, path, iface, member);
    }

    std::shared_ptr<Announcer> created;
    // QDBusConnection has no default constructor; this is an unconnected placeholder until SetUp
    // assigns the real one.
    QDBusConnection serverBus_{QString()};
    QDBusConnection client_ = QDBusConnection::sessionBus();
    std::unique_ptr<server::AutomationServer> server_;
};

} // namespace

TEST_F(EventsOverTheBus, AnEventIsOneSignalOfTheObjectsPathUntilTheObjectIsReleased) {
    QDBusMessage made = callAsync(client_, names::Service, names::RootPath, names::FactoryInterface, "CreateObject",
                                  {QStringLiteral("Test.Announcer")});
    ASSERT_EQ(made.type(), QDBusMessage::ReplyMessage) << describe(made);
    const QString path = made.arguments()[0].value<QDBusObjectPath>().path();
    // Set only by the factory lambda, so this shows that the object came from the registered
    // class.
    ASSERT_TRUE(created);

    QDBusMessage xml = callServer(path, names::IntrospectableInterface, "Introspect");
    EXPECT_TRUE(xml.arguments().value(0).toString().contains("<signal name=\"evtTaskDone\">")) << describe(xml);

    SignalCounter counter;
    ASSERT_TRUE(
        client_.connect(QString(), path, AnnouncerInterface, "evtTaskDone", &counter, SLOT(onSignal(QDBusMessage))));
    QDBusMessage fired = callServer(path, AnnouncerInterface, "makeEvent");
    ASSERT_EQ(fired.type(), QDBusMessage::ReplyMessage) << describe(fired);
    // The signal may arrive after the reply to makeEvent, so it is waited for, not read at once.
    ASSERT_TRUE(waitUntil([&] { return counter.count > 0; }));
    // A round trip later no second copy has come.
    callServer(path, names::IntrospectableInterface, "Introspect");
    EXPECT_EQ(counter.count, 1);
    EXPECT_EQ(counter.last.path(), path);

    // An event raised from inside (a window unloading) reaches the client the same way.
    created->raise();
    // Waiting for exactly 2 works because the count stood at 1 when the second event was raised.
    EXPECT_TRUE(waitUntil([&] { return counter.count == 2; }));

    ASSERT_EQ(callServer(path, names::DispatchInterface, "Release").type(), QDBusMessage::ReplyMessage);
    // created still owns the object after the release, so it can be asked for its listeners; only
    // the server's hold is gone.
    EXPECT_EQ(created->sinkCount(), 0u) << "the server still listens to a released object";
    EXPECT_EQ(server_->objectCount(), 0);
}

TEST_F(EventsOverTheBus, AnObjectHandedOutBelongsToTheCallerUntilItReleasesIt) {
    QDBusMessage made = callAsync(client_, names::Service, names::RootPath, names::FactoryInterface, "CreateObject",
                                  {QStringLiteral("Test.Announcer")});
    const QString parent = made.arguments().value(0).value<QDBusObjectPath>().path();
    QDBusMessage child = callServer(parent, AnnouncerInterface, "MakeChild");
    // An object travels as a bus name and a path, so the client knows whom to call as well as
    // where.
    ASSERT_EQ(child.signature(), "(so)") << describe(child);
    const auto ref = demarshal<server::ObjectRef>(child.arguments()[0]);
    EXPECT_EQ(ref.busName, names::Service);
    EXPECT_TRUE(ref.path.path().startsWith(names::RootPath + "/Announcer/")) << ref.path.path().toStdString();
    EXPECT_NE(ref.path.path(), parent);
    // Parent and child are counted apart; releasing the child below leaves the parent, hence 1.
    EXPECT_EQ(server_->objectCount(), 2);

    EXPECT_EQ(callServer(ref.path.path(), names::DispatchInterface, "Release").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(server_->objectCount(), 1);
}
