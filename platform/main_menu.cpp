// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/main_menu.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <memory>
#include <utility>

#include "platform/event_guard.h"

void TPopupMenu::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typed.size() != 1 || !typed[0].isLetterOrNumber() || !plainKey) {
        QMenu::keyPressEvent(event);
        return;
    }
    QList<QAction*> matching;
    for (QAction* action : actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator() &&
            action->text().startsWith(typed, Qt::CaseInsensitive)) {
            matching.append(action);
        }
    }
    if (matching.isEmpty()) return;
    if (matching.size() == 1) {
        setActiveAction(matching.first());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QMenu::keyPressEvent(&enter);
        return;
    }
    qsizetype current = matching.indexOf(activeAction());
    setActiveAction(matching[(current + 1) % matching.size()]);
}

TMenuItem::TMenuItem(const QString& caption, QObject* parent) : QAction(caption, parent) {
    connect(this, &QAction::triggered, this, [this] {
        emit Choosing();
        platform::RunGuarded(OnClick);
    });
}

void TMenuItem::Add(TMenuItem* item) {
    if (popup_ == nullptr) {
        popup_ = std::make_unique<TPopupMenu>(nullptr);
        popup_->setObjectName(objectName() + "Menu");
        popup_->setTitle(text());
        // Its accessible name: a screen reader says which menu an item is in.
        popup_->setWindowTitle(text());
        setMenu(popup_.get());
    }
    popup_->addAction(item);
}

TMainMenu::TMainMenu(QWidget* form) : QMenuBar(form) {
    setNativeMenuBar(false);
    openAfterName_.setSingleShot(true);
    openAfterName_.setInterval(kMenuNameMilliseconds);
    connect(&openAfterName_, &QTimer::timeout, this, &TMainMenu::OpenNamedMenu);
    deliverHeldKeys_.setSingleShot(true);
    deliverHeldKeys_.setInterval(kFirstItemMilliseconds);
    connect(&deliverHeldKeys_, &QTimer::timeout, this, &TMainMenu::DeliverHeldKeys);
    qApp->installEventFilter(this);
}

void TMainMenu::Add(TMenuItem* item) {
    addAction(item);
    TPopupMenu* popup = item->Popup();
    if (popup == nullptr) return;
    connect(popup, &QMenu::aboutToShow, this, &TMainMenu::HoldFocus);
    // Hidden either to show the next menu or for good: which one is known once Qt is done.
    connect(popup, &QMenu::aboutToHide, this, &TMainMenu::ReturnFocusOnceClosed);
    for (QAction* action : popup->actions()) {
        if (auto* command = qobject_cast<TMenuItem*>(action)) {
            connect(command, &TMenuItem::Choosing, this, &TMainMenu::ReturnFocus);
        }
    }
}

void TMainMenu::ActivateFromKeyboard() {
    if (actions().isEmpty()) return;
    namedMenu_ = actions().first();
    if (!QAccessible::isActive()) {
        OpenNamedMenu();
        return;
    }
    HoldFocus();
    // The focus on the bar's first item, as Qt reports it when the item is highlighted.
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(0);
    QAccessible::updateAccessibility(&focus);
    openAfterName_.start();
}

void TMainMenu::OpenNamedMenu() {
    openAfterName_.stop();
    QAction* item = namedMenu_.data();
    namedMenu_.clear();
    if (item == nullptr && !actions().isEmpty()) item = actions().first();
    if (item == nullptr) return;
    setActiveAction(item);
    // Opened from the keyboard, the menu starts on its first item, so Return runs it.
    if (QMenu* menu = item->menu(); menu != nullptr && !menu->actions().isEmpty()) {
        menu->setActiveAction(menu->actions().first());
    }
}

// Qt goes from an open menu to the next with Right and Left by giving the next menu's name and
// opening it in the same moment, and a screen reader drops the name, whose focus another follows
// at once. While one listens, the menu closes instead, as Esc closes it, the bar gives the next
// name, and that menu opens a moment later, as after F10.
bool TMainMenu::NameNextMenu(QWidget& watched, const QKeyEvent& key) {
    const bool arrow = key.key() == Qt::Key_Right || key.key() == Qt::Key_Left;
    if (!arrow || (key.modifiers() & ~Qt::KeypadModifier) != 0 || !QAccessible::isActive()) {
        return false;
    }
    auto* menu = qobject_cast<QMenu*>(&watched);
    if (menu == nullptr || menu != QApplication::activePopupWidget() ||
        !actions().contains(menu->menuAction())) {
        return false;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent next(QEvent::KeyPress, key.key(), key.modifiers());
    delivering_ = true;
    QCoreApplication::sendEvent(menu, &escape);  // the bar keeps the menu's name highlighted
    QCoreApplication::sendEvent(this, &next);    // and moves on to the next name
    delivering_ = false;
    if (activeAction() == nullptr) return true;
    namedMenu_ = activeAction();
    openAfterName_.start();
    return true;
}

void TMainMenu::HoldFocus() {
    openAfterName_.stop();  // a menu opens, by the mouse perhaps
    QWidget* current = window()->focusWidget();
    if (current == this) return;
    returnFocus_ = current;
    // As when a menu opens: a line edit keeps its selection.
    setFocus(Qt::PopupFocusReason);
}

void TMainMenu::ReturnFocus() {
    openAfterName_.stop();
    QPointer<QWidget> control = returnFocus_;
    returnFocus_ = nullptr;
    if (window()->focusWidget() != this) return;
    if (control != nullptr && control->isEnabled() && control->isVisible()) {
        control->setFocus(Qt::PopupFocusReason);
    } else {
        clearFocus();
    }
}

void TMainMenu::ReturnFocusOnceClosed() {
    QTimer::singleShot(0, this, [this] {
        const bool closed = QApplication::activePopupWidget() == nullptr &&
                            activeAction() == nullptr && !openAfterName_.isActive();
        if (closed && window()->focusWidget() == this) ReturnFocus();
    });
}

void TMainMenu::keyPressEvent(QKeyEvent* event) {
    // Esc in an open menu leaves the bar highlighted; the next Esc leaves the bar.
    QMenuBar::keyPressEvent(event);
    ReturnFocusOnceClosed();
}

void TMainMenu::focusInEvent(QFocusEvent* event) {
    QMenuBar::focusInEvent(event);
    // Back from another window with no menu open: the control has the focus again.
    if (event->reason() == Qt::ActiveWindowFocusReason) ReturnFocusOnceClosed();
}

void TMainMenu::focusOutEvent(QFocusEvent* event) {
    QMenuBar::focusOutEvent(event);
    if (openAfterName_.isActive()) {
        ReturnFocus();  // gone before the menu opened: it does not open
        return;
    }
    switch (event->reason()) {
        case Qt::PopupFocusReason:         // a menu opened, or the focus went back
        case Qt::ActiveWindowFocusReason:  // another window: the focus comes back here
            return;
        default:
            returnFocus_ = nullptr;  // put elsewhere by the user
    }
}

void TMainMenu::HoldKey(const QKeyEvent& key) {
    heldKeys_.emplace_back(key.clone());
}

void TMainMenu::DeliverHeldKeys() {
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::exchange(heldKeys_, {});
    delivering_ = true;
    for (const std::unique_ptr<QKeyEvent>& key : keys) {
        QWidget* target = QApplication::activePopupWidget();
        if (target == nullptr) target = QApplication::focusWidget();
        if (target != nullptr) QCoreApplication::sendEvent(target, key.get());
    }
    delivering_ = false;
}

bool TMainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || delivering_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (deliverHeldKeys_.isActive() &&
        (widget->window() == window() || widget->window() == QApplication::activePopupWidget())) {
        HoldKey(*key);  // behind the keys held already
        return true;
    }
    if (event->type() == QEvent::KeyPress && NameNextMenu(*widget, *key)) return true;
    if (widget->window() != window() || !window()->isActiveWindow()) return false;
    if (event->type() == QEvent::KeyPress && openAfterName_.isActive()) {
        // A key while the menu's name is given: the menu opens now, and takes the key once its
        // first item has been given.
        OpenNamedMenu();
        if (QApplication::activePopupWidget() != nullptr) {
            HoldKey(*key);
            deliverHeldKeys_.start();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
            ActivateFromKeyboard();
            return true;
        }
    } else if (key->key() == Qt::Key_Alt && altAlone_) {
        altAlone_ = false;
        ActivateFromKeyboard();
        return true;
    }
    return false;
}
