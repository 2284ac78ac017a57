// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <functional>

#include "platform/event_guard.h"
#include "platform/inactive_selection.h"
#include "platform/text/alt_keys.h"

// A single-line text box. Its whole text is selected whenever it gains the focus other than by
// a mouse click; its selection is hidden while it lacks the focus. Alt with a letter types
// nothing.
class TEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TEdit(QWidget* parent) : QLineEdit(parent) { platform::HideInactiveSelection(*this); }

    QString Text() const { return text(); }
    void SetMaxLength(int length) { setMaxLength(length); }

    // Runs after every key release that reaches the box.
    std::function<void()> OnKeyUp;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (platform::TypesWithAlt(*event)) {
            event->ignore();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QLineEdit::keyReleaseEvent(event);
        platform::RunGuarded(OnKeyUp);
    }
    void focusInEvent(QFocusEvent* event) override {
        if (selectionKept_) {
            selectionKept_ = false;
            setPalette(shownSelection_);
        }
        QLineEdit::focusInEvent(event);
        // Selecting what is selected already would tell a screen reader of a new selection,
        // besides the one it reads with the focus.
        if (event->reason() != Qt::MouseFocusReason && !WhollySelected()) selectAll();
    }

    void focusOutEvent(QFocusEvent* event) override {
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
            QLineEdit::focusOutEvent(event);  // Qt keeps the selection
            return;
        }
        // Qt drops the selection as the focus moves on, and the box selects its text again
        // when the focus comes back: a screen reader would tell of both. The selection is kept
        // instead, undrawn until the focus is back.
        QFocusEvent keeping(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&keeping);
        if (!hasSelectedText()) return;
        shownSelection_ = palette();
        selectionKept_ = true;
        setPalette(platform::WithoutSelection(shownSelection_, QPalette::Active));
    }

private:
    bool selectionKept_ = false;
    QPalette shownSelection_;

    bool WhollySelected() const {
        return text().isEmpty() || (selectionStart() == 0 && selectionLength() == text().size() &&
                                    cursorPosition() == text().size());
    }
};
