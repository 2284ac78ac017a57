// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/main_menu.h"

#include <QApplication>
#include <QKeyEvent>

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
    connect(this, &QAction::triggered, this, [this] { platform::RunGuarded(OnClick); });
}

void TMenuItem::Add(TMenuItem* item) {
    if (popup_ == nullptr) {
        popup_ = new TPopupMenu(nullptr);
        popup_->setObjectName(objectName() + "Menu");
        popup_->setTitle(text());
        setMenu(popup_);
        connect(this, &QObject::destroyed, popup_, &QObject::deleteLater);
    }
    popup_->addAction(item);
}

TMainMenu::TMainMenu(QWidget* form) : QMenuBar(form) {
    setNativeMenuBar(false);
    qApp->installEventFilter(this);
}

void TMainMenu::ActivateFromKeyboard() {
    const QList<QAction*> items = actions();
    if (items.isEmpty()) return;
    setActiveAction(items.first());
    // Opened from the keyboard, the menu starts on its first item, so Return runs it.
    if (QMenu* menu = items.first()->menu(); menu != nullptr && !menu->actions().isEmpty()) {
        menu->setActiveAction(menu->actions().first());
    }
}

bool TMainMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window() || !window()->isActiveWindow()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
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
