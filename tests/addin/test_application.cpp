// The add-in class: its interface as automation sees it, the connect and disconnect
// with a scripted host, the menu's enabled state, and the viewer window it opens.

#include "AddinFixture.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/system/Process.h"

#include "platform/ui/WindowOrder.h"

#include <QApplication>
#include <QPointer>

namespace {

using automation::Variant;
using host::addin::Application;
using testsupport::AddinTest;
using testsupport::ScriptedHost;

// rfind with start position 0 can match only at the very beginning, so a prefix that occurs later
// in a recorded call does not count. The order of the calls is kept, which the order checks below
// depend on.
std::vector<std::string> callsStartingWith(const ScriptedHost& h, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& c : h.calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

// Callers may bind by number, so the ids are fixed here together with the slot order. They are not
// consecutive: 0x60030002, for example, belongs to no member, and the next test relies on that
// gap.
TEST(ApplicationInterface, MembersKeepTheirDispatchIdsInSlotOrder) {
    struct Row {
        const char* name;
        int32_t dispid;
        int16_t parameters;
    };
    const Row rows[] = {{"StartCompare", 0x60030000, 0},
                        {"StartCompare2", 0x60030001, 1},
                        {"makeEvent", 0x60030004, 0},
                        {"UpdateStartCompare", 0x60030009, 0},
                        {"CompareDrawings", 0x6003000A, 4}};
    const auto& members = Application::Table().members();
    EXPECT_EQ(Application::Table().interfaceName(), "_Application");
    // Fatal on purpose, as the loop below indexes members by the length of rows.
    ASSERT_EQ(members.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(members[i].name, rows[i].name) << "slot " << i;
        EXPECT_EQ(members[i].dispid, rows[i].dispid) << rows[i].name;
        EXPECT_EQ(members[i].parameters, rows[i].parameters) << rows[i].name;
    }
    const auto& events = Application::EventTable();
    EXPECT_EQ(events.interfaceName(), "__Application");
    ASSERT_EQ(events.members().size(), 1u);
    EXPECT_EQ(events.members()[0].name, "evtTaskDone");
    EXPECT_EQ(events.members()[0].dispid, 1);
}

// Works on an object made by the class registry, not on the fixture's app, so it needs a sink of
// its own; the fixture's taskDone does not see these events.
TEST_F(AddinTest, TheClassIsCreatedByItsProgramIdAndRaisesEventsThroughMakeEvent) {
    host::addin::registerApplicationClass();
    auto object = automation::ClassRegistry::instance().create("Tavrello.Application");
    auto* created = dynamic_cast<Application*>(object.get());
    ASSERT_NE(created, nullptr);
    int events = 0;
    created->connectSink([&](const automation::DispatchMember&, const std::vector<Variant>&) { ++events; });
    std::vector<Variant> none;
    object->invokeByName("makeEvent", automation::InvokeKind::Method, none);
    EXPECT_EQ(events, 1);
    // The host calls the menu's enable method by name.
    EXPECT_EQ(object->invokeByName("UpdateStartCompare", automation::InvokeKind::Method, none).toInt32(), 1);
    try {
        // The id lies in the gap between StartCompare2 (0x60030001) and makeEvent (0x60030004).
        // FAIL covers the case where no exception comes, since the check in the handler would then
        // never run.
        object->invoke(0x60030002, automation::InvokeKind::Method, none);
        FAIL() << "an unknown dispatch id was accepted";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::ObjectDoesNotSupport);
    }
}

// Shares one ScriptedHost between the add-in, which reaches it through the wrapper from
// hostObject, and the test, which reads the recorded calls. A test that replaces scripted must do
// so before it calls hostObject, because the wrapper takes the pointer held at that moment.
class Connect : public AddinTest {
protected:
    std::shared_ptr<automation::DispatchObject> hostObject() {
        return std::make_shared<host::NativeHostObject>(scripted);
    }
    // Reads the menu text at the time of the call, so it gives the expected item only once a
    // connect has loaded the texts.
    std::string menuItem() const { return "Tavrello...@" + host::resHostMenu; }
    std::shared_ptr<ScriptedHost> scripted = std::make_shared<ScriptedHost>();
};

TEST_F(Connect, OnlyRevisionsSortingAfter13PassAndARefusedOneStillReadsTheTexts) {
    struct Row {
        const char* revision;
        bool passes;
    };
    // Revisions compare as text, not as numbers. "9.0" passes because '9' sorts after '1', while
    // "100" is refused because its second character '0' sorts before '3'. "13.0" passes as the
    // longer string with the same start, but "13" itself is equal and so does not sort after.
    const Row rows[] = {{"13", false}, {"13.0", true}, {"14.0", true}, {"9.0", true}, {"12.5", false}, {"100", false}};
    for (const Row& row : rows) {
        // State and texts are program-wide, so each row clears them; otherwise texts loaded for an
        // earlier row could hide a missing GetCurrentLanguage call in this one.
        host::resetHostState();
        host::resetStrings();
        scripted = std::make_shared<ScriptedHost>();
        scripted->revision = row.revision;
        auto addin = std::make_shared<Application>();
        bool connected = false;
        int32_t error = 0;
        try {
            connected = addin->ConnectToCorvane(hostObject(), 7);
        } catch (const automation::AutomationError& e) {
            // A refusal arrives as an exception, not as a false result, so connected keeps its
            // initial false and the error number tells the rest.
            error = e.number();
        }
        EXPECT_EQ(connected, row.passes) << row.revision;
        EXPECT_EQ(error, row.passes ? 0 : automation::err::E_FAIL) << row.revision;
        // Counted for refused rows as well: the language is asked for whether or not the revision
        // passes, while menu items and callback info follow only on success.
        EXPECT_EQ(callsStartingWith(*scripted, "GetCurrentLanguage").size(), 1u) << row.revision;
        EXPECT_EQ(callsStartingWith(*scripted, "AddMenuItem").size(), row.passes ? 4u : 0u) << row.revision;
        EXPECT_EQ(callsStartingWith(*scripted, "SetAddinCallbackInfo").size(), row.passes ? 1u : 0u) << row.revision;
    }
}

TEST_F(Connect, NoStringTableFailsWithEFailAndAddsNothing) {
    // Makes the scripted host fail at the language query, the step the texts depend on. The
    // connect must then throw before it touches the menu, so no half-made menu is left in the
    // host.
    scripted->failAt("GetCurrentLanguage");
    try {
        app->ConnectToCorvane(hostObject(), 7);
        FAIL() << "connected without texts";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), automation::err::E_FAIL);
    }
    EXPECT_TRUE(callsStartingWith(*scripted, "AddMenuItem").empty());
}

TEST_F(Connect, AddsAndRemovesTheFourMenuItemsInOrderAndNotesTheHost) {
    ASSERT_TRUE(app->ConnectToCorvane(hostObject(), 7));
    // Guards the expectations below: with an empty text, menuItem would build a string that could
    // match an equally wrong call.
    ASSERT_FALSE(host::resHostMenu.empty());
    std::vector<std::string> added;
    // One item for each document type from 0 to 3. The 7 is the cookie given to ConnectToCorvane
    // and must come back in every call; the two method names are those the host later invokes by
    // name.
    for (int type = 0; type < 4; ++type)
        added.push_back("AddMenuItem(" + std::to_string(type) + ",7," + menuItem() +
                        ",0,StartCompare,UpdateStartCompare,)");
    EXPECT_EQ(callsStartingWith(*scripted, "AddMenuItem"), added);
    // The callback registration carries this process's id and the same cookie 7, and must be made
    // exactly once.
    EXPECT_EQ(
        callsStartingWith(*scripted, "SetAddinCallbackInfo"),
        std::vector<std::string>{"SetAddinCallbackInfo(" + std::to_string(sys::GetCurrentProcessId()) + ",addin,7)"});
    EXPECT_EQ(host::HostApp.get(), scripted.get());
    EXPECT_EQ(host::HostProcessId, 4242);
    EXPECT_EQ(host::OwnProcessId, sys::GetCurrentProcessId());
    EXPECT_FALSE(host::WatchHost);

    ASSERT_TRUE(app->DisconnectFromCorvane());
    std::vector<std::string> removed;
    // Removal names the type, the item text and the method but no cookie, so the text must be
    // identical to the one used when adding.
    for (int type = 0; type < 4; ++type)
        removed.push_back("RemoveMenuItem(" + std::to_string(type) + "," + menuItem() + ",StartCompare)");
    EXPECT_EQ(callsStartingWith(*scripted, "RemoveMenuItem"), removed);
    EXPECT_EQ(host::HostApp.get(), scripted.get()) << "the program-wide host stays after a disconnect";
}

TEST_F(Connect, OnlyAPreferenceOfOneWatchesTheHost) {
    struct Row {
        const char* what;
        Variant value;
        bool watch;
    };
    // The preference must equal 1 as a number, without rounding or a truth test: 1.0 counts, 1.4
    // is not rounded down to 1, and True fails because its automation value is -1. Text and an
    // empty value mean no watching and must not raise an error, as the connect is asserted for
    // every row.
    const Row rows[] = {{"1", Variant::fromInt32(1), true},          {"True (-1)", Variant::fromBool(true), false},
                        {"-1", Variant::fromInt32(-1), false},       {"0", Variant::fromInt32(0), false},
                        {"1.0", Variant::fromDouble(1.0), true},     {"1.4", Variant::fromDouble(1.4), false},
                        {"text", Variant::fromString("yes"), false}, {"empty", Variant(), false}};
    for (const Row& row : rows) {
        // Clears WatchHost, so a true left by one row cannot make the next one pass.
        host::resetHostState();
        scripted = std::make_shared<ScriptedHost>();
        scripted->preference5009 = row.value;
        // A watched host must be alive, or the watchdog would end this test process.
        scripted->processId = sys::GetCurrentProcessId();
        auto addin = std::make_shared<Application>();
        ASSERT_TRUE(addin->ConnectToCorvane(hostObject(), 1)) << row.what;
        EXPECT_EQ(host::WatchHost, row.watch) << row.what;
    }
}

// A document whose answers the test sets; it records the calls made on it.
struct StubDocument : host::HostDocument {
    // The defaults describe a document for which the menu item is enabled: not blocked, type 3, no
    // sketch.
    int32_t blocking = 0;
    int32_t type = 3;
    bool sketch = false;
    std::vector<std::string> calls;

    std::string GetPathName() override { return "/d/a.pdf"; }
    bool ForceRebuild() override { return true; }
    std::string GetTitle() override { return "a.pdf"; }
    std::shared_ptr<host::HostSheet> GetCurrentSheet() override { return nullptr; }
    bool ActivateSheet(const std::string&) override { return true; }
    bool SelectByID(const std::string&, const std::string&, double, double, double) override { return true; }
    void ViewZoomToSelection() override {}
    void GraphicsRedraw2() override {}
    bool SaveBMP(const std::string&, int32_t, int32_t) override { return false; }
    // This query, GetType and GetActiveSketch2 are the only ones that record themselves, so calls
    // can be compared with an exact list.
    int32_t GetBlockingState() override {
        calls.push_back("GetBlockingState");
        return blocking;
    }
    int32_t GetType() override {
        calls.push_back("GetType");
        return type;
    }
    std::shared_ptr<automation::DispatchObject> GetActiveSketch2() override {
        calls.push_back("GetActiveSketch2");
        // Any object stands for an active sketch, so a wrapper around no host is enough; a null
        // pointer means that there is none.
        return sketch ? std::make_shared<host::NativeHostObject>(nullptr) : nullptr;
    }
};

TEST_F(AddinTest, UpdateStartCompareDisablesTheItemForABlockedDocumentOrAnActiveSketch) {
    struct Row {
        const char* what;
        int32_t blocking;
        int32_t type;
        bool sketch;
        int32_t expected;
    };
    // A blocking state other than 0 disables the item whatever the rest says. An active sketch
    // disables it for types 1 and 2 but not for type 3, which is why "type 3 with a sketch" still
    // expects 1.
    const Row rows[] = {{"free part", 0, 3, false, 1},           {"blocked", 1, 3, false, 0},
                        {"type 2 with a sketch", 0, 2, true, 0}, {"type 1 with a sketch", 0, 1, true, 0},
                        {"type 1 without", 0, 1, false, 1},      {"type 3 with a sketch", 0, 3, true, 1},
                        {"blocked with a sketch", 2, 2, true, 0}};

    // A scripted host whose active document is the stub.
    class StubHost final : public host::HostApplication {
    public:
        // Changed between calls by the test; null means that no document is open.
        std::shared_ptr<host::HostDocument> doc;
        std::string RevisionNumber() override { return "30"; }
        bool SetAddinCallbackInfo(int32_t, std::shared_ptr<automation::DispatchObject>, int32_t) override {
            return true;
        }
        bool AddMenuItem(int32_t, int32_t, const std::string&, int32_t, const std::string&, const std::string&,
                         const std::string&) override {
            return true;
        }
        bool RemoveMenuItem(int32_t, const std::string&, const std::string&) override { return true; }
        Variant GetUserPreference(int32_t, const Variant&) override { return Variant::fromInt32(0); }
        int32_t GetProcessID() override { return 1; }
        std::shared_ptr<host::HostDocument> ActiveDoc() override { return doc; }
        std::shared_ptr<host::HostFrame> Frame() override { return nullptr; }
        void setVisible(bool) override {}
        std::string GetCurrentLanguage() override { return "english"; }
        std::shared_ptr<host::HostDocument> ActivateDoc2(const std::string&, int32_t, int32_t&) override {
            return nullptr;
        }
        std::shared_ptr<host::HostDocument> OpenDoc6(const std::string&, int32_t, int32_t, const std::string&, int32_t&,
                                                     int32_t&) override {
            return nullptr;
        }
        bool CloseDoc(const std::string&) override { return true; }
        void ExitApp() override {}
        std::string GetOpenFileName(const std::string&, const std::string&, const std::string&, int32_t&, std::string&,
                                    std::string&) override {
            return {};
        }
        std::string LastErrorText() override { return {}; }
    };
    auto stubHost = std::make_shared<StubHost>();
    // Set directly instead of through ConnectToCorvane, so the revision check and the menu calls
    // play no part here.
    host::HostApp = stubHost;
    EXPECT_EQ(app->UpdateStartCompare(), 1) << "no open document";
    for (const Row& row : rows) {
        // A new document for each row starts with an empty call record, which the exact comparison
        // below needs.
        auto doc = std::make_shared<StubDocument>();
        doc->blocking = row.blocking;
        doc->type = row.type;
        doc->sketch = row.sketch;
        stubHost->doc = doc;
        EXPECT_EQ(app->UpdateStartCompare(), row.expected) << row.what;
        // Order and number both matter: even a blocked document is still asked for its type and
        // its sketch.
        EXPECT_EQ(doc->calls, (std::vector<std::string>{"GetBlockingState", "GetType", "GetActiveSketch2"}))
            << row.what << ": all three calls are made whatever the first found";
    }
}

TEST_F(AddinTest, StartCompareTwiceShowsOneWindow) {
    app->StartCompare();
    const auto first = app->frmMyPixViewer();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    app->StartCompare();
    // Compares the window itself, not just the count: the second call must reuse the first window
    // rather than replace it.
    EXPECT_EQ(app->frmMyPixViewer(), first);
    EXPECT_EQ(host::addin::ViewerWindows::count(), 1);
}

TEST_F(AddinTest, AWatchedHostGetsATooSmallWindowResizedAndPlaced) {
    // 2000 x 400 twips at 15 twips per pixel.
    store("WindowWidth", "133");
    store("WindowHeight", "27");
    // Set by hand, as no host is connected in this test.
    host::WatchHost = true;
    app->StartCompare();
    const auto& w = *app->frmMyPixViewer();
    // The expected values are whole pixels at 15 twips each: 14505 is 967 pixels, 12960 is 864,
    // 105 is 7 and 120 is 8. The tolerance of 15 allows one pixel of rounding.
    EXPECT_NEAR(w.Width(), 14505, 15);
    EXPECT_NEAR(w.Height(), 12960, 15);
    EXPECT_NEAR(w.Left(), 105, 15);
    EXPECT_NEAR(w.Top(), 120, 15);
    EXPECT_FALSE(ui::IsWindowTopmost(&w)) << "in front, not staying on top";
}

TEST_F(AddinTest, WithoutWatchingTheWindowKeepsItsStoredSize) {
    // Stored before StartCompare so that the new window finds them. At 15 twips per pixel they
    // give 10500 x 9000 twips.
    store("WindowWidth", "700");
    store("WindowHeight", "600");
    app->StartCompare();
    const auto& w = *app->frmMyPixViewer();
    // The layout pass may round the client area by a few pixels; the point is that the
    // fixed size of a watched host is not applied.
    EXPECT_NEAR(w.Width(), 700 * 15, 5 * 15);
    EXPECT_NEAR(w.Height(), 600 * 15, 5 * 15);
}

TEST_F(AddinTest, DisconnectClosesTheViewerAndRaisesTaskDoneOnce) {
    auto scripted = std::make_shared<ScriptedHost>();
    ASSERT_TRUE(app->ConnectToCorvane(std::make_shared<host::NativeHostObject>(scripted), 3));
    app->StartCompare();
    // Keeps a hold on the form, so it can still be examined after the object has let go of it.
    const auto window = app->frmMyPixViewer();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app->DisconnectFromCorvane());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->IsLoaded());
    EXPECT_FALSE(app->frmMyPixViewer());
    // The disconnect itself closes the window, and the two together must raise one event, not one
    // each.
    EXPECT_EQ(taskDone, 1);
    EXPECT_EQ(host::addin::ViewerWindows::count(), 0);
}

TEST_F(AddinTest, TheUserClosingTheWindowRaisesTaskDoneAndTheWindowGoesLater) {
    app->StartCompare();
    // A QPointer does not keep the window alive and turns null when it is destroyed, which lets
    // the test see the moment of deletion.
    QPointer<viewer::frmPixViewer> window = app->frmMyPixViewer().get();
    ASSERT_TRUE(window);
    window->close(); // as the window's close button does
    EXPECT_EQ(taskDone, 1);
    EXPECT_FALSE(app->frmMyPixViewer());
    ASSERT_TRUE(window) << "deleted inside its own close event";
    // Delivers the pending deletion, which the test has to do itself because no event loop is
    // running. Deleting earlier, inside close, would destroy the window while its own event
    // handler was still on the stack.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "the closed window was never deleted";
}

TEST_F(AddinTest, AReplacedWindowStaysOpenButItsClosingNoLongerReachesTheObject) {
    Variant caller = Variant::fromString("the caller's object");
    // Unlike StartCompare, which reuses an open window, each call of StartCompare2 makes a new
    // one, and the object then follows only the newest.
    app->StartCompare2(caller);
    const auto first = app->frmMyPixViewer();
    app->StartCompare2(caller);
    const auto second = app->frmMyPixViewer();
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(host::addin::CallerObject, caller);

    // The older window goes first: its closing must neither raise the event nor clear the
    // reference to the second one.
    first->close();
    EXPECT_EQ(taskDone, 0);
    EXPECT_EQ(app->frmMyPixViewer(), second);
    second->close();
    EXPECT_EQ(taskDone, 1);
    EXPECT_FALSE(app->frmMyPixViewer());

    // The fixture's pointer is empty from here on; resetting it again in TearDown does nothing.
    app.reset();
    EXPECT_TRUE(host::addin::CallerObject.isEmpty()) << "an ending object lets go of the caller's object";
}

TEST_F(AddinTest, AWindowOutlivesItsEndedObject) {
    app->StartCompare();
    QPointer<viewer::frmPixViewer> window = app->frmMyPixViewer().get();
    app.reset();
    // Flushes pending deletions before the check, so a window that the ending object had merely
    // scheduled for deletion would be caught here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    window->close(); // no object left to tell: nothing may reach the ended one
    EXPECT_EQ(taskDone, 0);
}

} // namespace
