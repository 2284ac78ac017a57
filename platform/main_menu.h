// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>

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

    // For tests: the drop-down menu of the items added, null before the first.
    TPopupMenu* Popup() const { return popup_; }

private:
    TPopupMenu* popup_ = nullptr;
};

// The menu bar of a form. Alt pressed and released alone, or F10, opens its first menu; from
// there the arrow keys and first letters move through the menus.
class TMainMenu : public QMenuBar {
    Q_OBJECT

public:
    explicit TMainMenu(QWidget* form);

    void Add(TMenuItem* item) { addAction(item); }
    // Opens the first menu on its first item, as the keyboard does.
    void ActivateFromKeyboard();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool altAlone_ = false;
};
