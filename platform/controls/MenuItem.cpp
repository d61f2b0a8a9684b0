/*
 * Wraps a QMenu or QAction so that the program sees one kind of item with a Click signal. Menus
 * grow through AddItem and AddSubmenu, each new object owned by the menu it sits in. Items without
 * a menu of their own connect the action's trigger to Click; those that hold a menu do not.
 */
#include "MenuItem.h"

#include "Control.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace controls {

MenuItem::MenuItem(QMenuBar* bar, const QString& designName, const QString& caption)
    : QObject(bar), menu_(new QMenu(caption, bar)), action_(bar->addMenu(menu_)) {
    setObjectName(designName);
    menu_->setObjectName(designName);
    menu_->setFont(DesignFont());
    action_->setObjectName(designName);
}

MenuItem::MenuItem(QMenu* parentMenu, const QString& designName, const QString& caption)
    : QObject(parentMenu), action_(parentMenu->addAction(caption)) {
    setObjectName(designName);
    action_->setObjectName(designName);
    connectTrigger();
}

MenuItem::MenuItem(QMenu* parentMenu, const QString& designName, QMenu* submenu)
    : QObject(parentMenu), menu_(submenu), action_(parentMenu->addMenu(menu_)) {
    setObjectName(designName);
    menu_->setObjectName(designName);
    menu_->setFont(DesignFont());
    action_->setObjectName(designName);
}

// Needs an item that holds a menu: menu_ is null for one made by AddItem itself.
MenuItem* MenuItem::AddItem(const QString& designName, const QString& caption) {
    return new MenuItem(menu_, designName, caption);
}

MenuItem* MenuItem::AddSubmenu(const QString& designName, const QString& caption) {
    return new MenuItem(menu_, designName, new QMenu(caption, menu_));
}

void MenuItem::AddSeparator() {
    menu_->addSeparator();
}

void MenuItem::SetShortcuts(const QList<QKeySequence>& keys) {
    action_->setShortcuts(keys);
    // Window-wide: the keys work wherever the focus is in the window, a picture box
    // included, except where a text box takes the key as typing.
    action_->setShortcutContext(Qt::WindowShortcut);
}

void MenuItem::connectTrigger() {
    // Qt has already toggled the mark when triggered arrives, so the handler puts it back before
    // Click goes out. setChecked does not emit triggered, so there is no loop.
    connect(action_, &QAction::triggered, this, [this] {
        // Qt toggles a checkable action on its own; the mark stays what the program set.
        action_->setChecked(checked_);
        emit Click();
    });
}

QString MenuItem::Name() const {
    return objectName();
}
QString MenuItem::Caption() const {
    return action_->text();
}

void MenuItem::SetCaption(const QString& caption) {
    action_->setText(caption);
    if (menu_)
        menu_->setTitle(caption);
}

void MenuItem::SetChecked(bool checked) {
    checked_ = checked;
    // Made checkable first, because a QAction shows no mark unless it is checkable.
    action_->setCheckable(true);
    action_->setChecked(checked);
}

bool MenuItem::Visible() const {
    return action_->isVisible();
}
void MenuItem::SetVisible(bool visible) {
    action_->setVisible(visible);
}
bool MenuItem::Enabled() const {
    return action_->isEnabled();
}
void MenuItem::SetEnabled(bool enabled) {
    action_->setEnabled(enabled);
}

} // namespace controls
