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
        popup_ = new TPopupMenu(nullptr);
        popup_->setObjectName(objectName() + "Menu");
        popup_->setTitle(text());
        // Its accessible name: a screen reader says which menu an item is in.
        popup_->setWindowTitle(text());
        setMenu(popup_);
        connect(this, &QObject::destroyed, popup_, &QObject::deleteLater);
    }
    popup_->addAction(item);
}

TMainMenu::TMainMenu(QWidget* form) : QMenuBar(form) {
    setNativeMenuBar(false);
    openAfterName_.setSingleShot(true);
    openAfterName_.setInterval(kMenuNameMilliseconds);
    connect(&openAfterName_, &QTimer::timeout, this, &TMainMenu::OpenOnFirstItem);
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
    if (!QAccessible::isActive()) {
        OpenOnFirstItem();
        return;
    }
    HoldFocus();
    // The focus on the bar's first item, as Qt reports it when the item is highlighted.
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(0);
    QAccessible::updateAccessibility(&focus);
    openAfterName_.start();
}

void TMainMenu::OpenOnFirstItem() {
    openAfterName_.stop();
    const QList<QAction*> items = actions();
    if (items.isEmpty()) return;
    setActiveAction(items.first());
    // Opened from the keyboard, the menu starts on its first item, so Return runs it.
    if (QMenu* menu = items.first()->menu(); menu != nullptr && !menu->actions().isEmpty()) {
        menu->setActiveAction(menu->actions().first());
    }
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
    if (widget->window() != window() || !window()->isActiveWindow()) return false;
    if (event->type() == QEvent::KeyPress && openAfterName_.isActive()) {
        // A key while the menu's name is given: the menu opens now, and takes the key once its
        // first item has been given.
        OpenOnFirstItem();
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
