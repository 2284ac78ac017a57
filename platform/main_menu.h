// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class TMenuItem;

// A drop-down menu that, like the desktop menus its captions were written for, reaches an item
// by the first letter of its caption: a letter that only one item starts with runs that item,
// one that several start with moves to the next of them.
class TPopupMenu : public QMenu {
    Q_OBJECT

public:
    explicit TPopupMenu(QWidget* parent) : QMenu(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A menu item: a command with a click handler, or, once items are added to it, a submenu.
class TMenuItem : public QAction {
    Q_OBJECT

public:
    TMenuItem(const QString& caption, QObject* parent);

    void Add(TMenuItem* item);

    std::function<void()> OnClick;

signals:
    // Chosen from its menu, right before OnClick runs.
    void Choosing();

public:
    // For tests: the drop-down menu of the items added, null before the first.
    TPopupMenu* Popup() const { return popup_.get(); }

private:
    // A window of its own, so no widget owns it: it goes with the item, whether or not an
    // event loop still runs then.
    std::unique_ptr<TPopupMenu> popup_;
};

// The menu bar of a form. Alt pressed and released alone, or F10, opens its first menu; from
// there the arrow keys and first letters move through the menus.
//
// While one of its menus is open the menu bar holds the form's focus, and gives it back to the
// control that had it once no menu is open any more (before a chosen command runs). Qt moves
// the focus back to that control in between when the keyboard goes from one menu to the next,
// which would tell a screen reader that the focus left the menus.
class TMainMenu : public QMenuBar {
    Q_OBJECT

public:
    explicit TMainMenu(QWidget* form);

    // Adds an item to the bar; the items of its menu are added to it first.
    void Add(TMenuItem* item);
    // Opens the first menu on its first item, as the keyboard does. While a screen reader
    // listens, the menu's name is announced first and the menu opens a moment later, so that
    // the name is heard before the item: a screen reader drops a focus change that another one
    // follows at once. A key typed meanwhile opens the menu at once, and goes to it, with the
    // keys typed after it, once the first item has been given for a moment: a screen reader
    // reads an item only while it still has the focus, and Return would run it at once.
    void ActivateFromKeyboard();

    // How long the menu's name is given before its first item (after F10, Alt, or Right and
    // Left from menu to menu), and the first item before the keys typed while the name was
    // given, while a screen reader listens.
    static constexpr int kMenuNameMilliseconds = 400;
    static constexpr int kFirstItemMilliseconds = 400;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OpenNamedMenu();
    bool NameNextMenu(QWidget& watched, const QKeyEvent& key);
    void HoldFocus();
    void ReturnFocus();
    void ReturnFocusOnceClosed();
    void HoldKey(const QKeyEvent& key);
    void DeliverHeldKeys();

    bool altAlone_ = false;
    QPointer<QWidget> returnFocus_;
    QTimer openAfterName_;
    QPointer<QAction> namedMenu_;  // opened once its name has been given
    QTimer deliverHeldKeys_;
    std::vector<std::unique_ptr<QKeyEvent>> heldKeys_;
    bool delivering_ = false;
};
