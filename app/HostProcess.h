#pragma once

#include "drawhost/BuiltInHost.h"
#include "platform/automation/DispatchObject.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QMenu;

namespace app {

// The main window of `tavrello host`: a menu bar with the add-in's menu items and the
// list of open documents.
class HostWindow final : public QMainWindow {
public:
    HostWindow();
    QMenu* addinMenu() const { return addinMenu_; }
    // Called when the user closes the window, before it closes.
    std::function<void()> onClose;
    QListWidget* documents() const { return documents_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QMenu* addinMenu_;
    QListWidget* documents_;
};

// The host's main frame: its window handle and the switch for input to it.
class HostFrameObject final : public automation::DispatchObject {
public:
    explicit HostFrameObject(HostWindow& window) : window_(window) {}
    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    HostWindow& window_;
};

// The application object that `tavrello host` serves: the built-in drawing host, with
// the add-in's menu items in the window's menu bar, the watch preference of the
// command line, its own frame, and two members for tests (MainWindowEnabled,
// MenuBarItems, ChooseMenuItem).
class HostProcessObject final : public automation::DispatchObject {
public:
    HostProcessObject(HostWindow& window, int32_t watchHost);

    drawhost::BuiltInHost& builtIn() { return *inner_; }
    // The add-in that SetAddinCallbackInfo registered; empty before.
    const std::shared_ptr<automation::DispatchObject>& addin() const { return addin_; }
    // Runs the menu item of that text as the user's choice would.
    void choose(const QString& text);

    static const automation::DispatchTable& Table();
    const automation::DispatchTable& dispatchTable() const override { return Table(); }
    automation::Variant invoke(int32_t dispid, automation::InvokeKind kind,
                               std::vector<automation::Variant>& args) override;

private:
    void refreshMenu();
    void refreshDocuments();
    void updateEnabledStates();

    HostWindow& window_;
    int32_t watchHost_;
    std::shared_ptr<drawhost::BuiltInHost> inner_;
    std::shared_ptr<HostFrameObject> frame_;
    std::shared_ptr<automation::DispatchObject> addin_; // held: a proxy of the add-in
};

} // namespace app
