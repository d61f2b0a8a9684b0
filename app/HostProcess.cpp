/*
 * Wraps the built-in drawing host for use in a window of its own. Calls arrive by number at
 * HostProcessObject::invoke, which answers its own members and a few built-in ones and passes the
 * others to the inner host; the menu or document list is then rebuilt from the inner host's state.
 * Menu choices travel the other way, through choose to a method of the add-in. Both dispatch
 * objects keep a reference to the window, which must outlive their use of it.
 */
#include "HostProcess.h"

#include "platform/automation/AutomationError.h"

#include <QAction>
#include <QCloseEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include <set>

namespace app {

using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;
namespace err = automation::err;

namespace {
using namespace automation::member;
// Members of our own beside the built-in host's.
constexpr int32_t idMainWindowEnabled = 0x7000;
constexpr int32_t idMenuBarItems = 0x7001;
constexpr int32_t idChooseMenuItem = 0x7002;

// The number that the built-in host gives a member, so the cases in invoke follow its table. The
// name must exist there, as the result is used unchecked.
int32_t builtInId(const char* name) {
    return drawhost::BuiltInHost::Table().findByName(name)->dispid;
}
} // namespace

HostWindow::HostWindow() : addinMenu_(menuBar()->addMenu(QStringLiteral("&Add-ins"))), documents_(new QListWidget) {
    setWindowTitle(QStringLiteral("Tavrello drawing host"));
    setObjectName(QStringLiteral("HostWindow"));
    // The window takes ownership of the list here.
    setCentralWidget(documents_);
    resize(480, 320);
}

// The callback finishes before the base class handles the event, so the add-in is disconnected
// while the window still exists. An unset callback is skipped, since calling an empty
// std::function throws.
void HostWindow::closeEvent(QCloseEvent* event) {
    if (onClose)
        onClose();
    QMainWindow::closeEvent(event);
}

// The numbers 1 and 2 are repeated as literals in invoke; change them together.
const automation::DispatchTable& HostFrameObject::Table() {
    static const automation::DispatchTable table("Frame",
                                                 {{"GetHWnd", 1, Call, 0, 0}, {"EnableWindow", 2, Call, 1, 0}});
    return table;
}

Variant HostFrameObject::invoke(int32_t dispid, InvokeKind /*kind*/, std::vector<Variant>& args) {
    if (dispid == 1)
        return Variant::fromInt32(static_cast<int32_t>(window_.winId()));
    // EnableWindow with a wrong number of arguments falls through to the error below.
    if (dispid == 2 && args.size() == 1) {
        window_.setEnabled(args[0].toBool());
        return {};
    }
    throw AutomationError(err::ObjectDoesNotSupport, "Object doesn't support this property or method: Frame");
}

const automation::DispatchTable& HostProcessObject::Table() {
    static const automation::DispatchTable table = [] {
        // Built-in members keep their numbers, so invoke can forward them unchanged. The added
        // ones must not reuse any of these, because invoke tests its own first.
        std::vector<automation::DispatchMember> members = drawhost::BuiltInHost::Table().members();
        members.push_back({"MainWindowEnabled", idMainWindowEnabled, Get, 0, 0});
        members.push_back({"MenuBarItems", idMenuBarItems, Get, 0, 0});
        members.push_back({"ChooseMenuItem", idChooseMenuItem, Call, 1, 0});
        return automation::DispatchTable("Application", std::move(members));
    }();
    return table;
}

HostProcessObject::HostProcessObject(HostWindow& window, int32_t watchHost)
    : window_(window), watchHost_(watchHost), inner_(std::make_shared<drawhost::BuiltInHost>()),
      frame_(std::make_shared<HostFrameObject>(window)) {
    // The add-in is asked about its items each time the menu is about to open, not when they are
    // added.
    QObject::connect(window_.addinMenu(), &QMenu::aboutToShow, [this] { updateEnabledStates(); });
}

Variant HostProcessObject::invoke(int32_t dispid, InvokeKind kind, std::vector<Variant>& args) {
    if (dispid == idMainWindowEnabled)
        return Variant::fromBool(window_.isEnabled());
    if (dispid == idMenuBarItems) {
        QStringList texts;
        for (QAction* a : window_.addinMenu()->actions())
            texts << a->text();
        return Variant::fromString(texts.join(QLatin1Char('\n')).toStdString());
    }
    if (dispid == idChooseMenuItem) {
        choose(QString::fromStdString(args.at(0).toString()));
        return {};
    }
    // Only this preference is answered from the command line: with --watch-host 0 a query for 5009
    // returns 0, while other preferences go to the inner host.
    if (dispid == builtInId("GetUserPreference") && !args.empty() && args[0].toInt32() == 5009)
        return Variant::fromInt32(watchHost_);
    if (dispid == builtInId("Frame"))
        return Variant::fromObject(frame_);
    // Remembers the add-in for later callbacks, or drops it when the argument is empty, and then
    // lets the inner host handle the call too.
    if (dispid == builtInId("SetAddinCallbackInfo") && args.size() >= 2)
        addin_ = args[1].isEmpty() ? nullptr : args[1].object();
    // Must come before the refreshes, which read the state this call leaves behind. If it throws,
    // the window stays as it was.
    Variant result = inner_->invoke(dispid, kind, args);
    if (dispid == builtInId("AddMenuItem") || dispid == builtInId("RemoveMenuItem"))
        refreshMenu();
    if (dispid == builtInId("OpenDoc6") || dispid == builtInId("CloseDoc"))
        refreshDocuments();
    return result;
}

void HostProcessObject::refreshMenu() {
    // Corvane shows one item per document type; this window has no document types, so
    // an item added for several types is one entry.
    QMenu* menu = window_.addinMenu();
    menu->clear();
    std::set<std::string> shown;
    for (const auto& item : inner_->menuItems()) {
        // An item added for three document types appears three times in the list; the first insert
        // succeeds and the other two are skipped.
        if (!shown.insert(item.text).second)
            continue;
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        const QString text = action->text();
        // The text is captured by value because the inner host's items may change before the
        // click; choose looks the item up again.
        QObject::connect(action, &QAction::triggered, [this, text] { choose(text); });
    }
}

void HostProcessObject::refreshDocuments() {
    window_.documents()->clear();
    for (const auto& doc : inner_->documents())
        window_.documents()->addItem(QString::fromStdString(doc->GetPathName()));
}

// An entry is enabled only when its method returns 1. Without an add-in or an enable method it
// keeps its state. Where several items share a text, the last one asked decides: answers 1 and
// then 0 leave it disabled.
void HostProcessObject::updateEnabledStates() {
    for (const auto& item : inner_->menuItems())
        for (QAction* a : window_.addinMenu()->actions())
            if (a->text() == QString::fromStdString(item.text) && addin_ && !item.enableMethod.empty()) {
                std::vector<Variant> none;
                try {
                    a->setEnabled(addin_->invokeByName(item.enableMethod, InvokeKind::Method, none).toInt32() == 1);
                } catch (const AutomationError&) {
                    a->setEnabled(false);
                }
            }
}

// Runs the callback of the first item with this text and returns, so an item added for several
// types runs once. A missing add-in and an unknown text raise different errors.
void HostProcessObject::choose(const QString& text) {
    for (const auto& item : inner_->menuItems())
        if (QString::fromStdString(item.text) == text) {
            if (!addin_)
                throw AutomationError(err::ObjectNotSet, "Object variable not set: no add-in is connected");
            std::vector<Variant> none;
            addin_->invokeByName(item.callback, InvokeKind::Method, none);
            return;
        }
    throw AutomationError(err::InvalidCall, "Invalid procedure call: no menu item " + text.toStdString());
}

} // namespace app
