#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

namespace controls {

// A menu of a form's menu bar, or an item of such a menu. The check mark is the
// program's to set: choosing a checked item does not clear it by itself.
class MenuItem : public QObject {
    Q_OBJECT
public:
    // A menu on the bar; its items are added with AddItem.
    MenuItem(QMenuBar* bar, const QString& designName, const QString& caption);
    MenuItem* AddItem(const QString& designName, const QString& caption);
    // A menu inside this menu (its items are added with AddItem), and a line between
    // items.
    MenuItem* AddSubmenu(const QString& designName, const QString& caption);
    void AddSeparator();

    // The keys that choose the item from anywhere in its window, the first one shown
    // beside the caption.
    void SetShortcuts(const QList<QKeySequence>& keys);

    QString Name() const;
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    QAction* action() const { return action_; }
    QMenu* menu() const { return menu_; }

signals:
    void Click();

private:
    MenuItem(QMenu* parentMenu, const QString& designName, const QString& caption);
    MenuItem(QMenu* parentMenu, const QString& designName, QMenu* submenu);
    void connectTrigger();

    QMenu* menu_ = nullptr; // menus on the bar only
    QAction* action_ = nullptr;
    bool checked_ = false;
};

} // namespace controls
