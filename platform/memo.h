// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyEvent>
#include <QPlainTextEdit>

#include "platform/alt_keys.h"
#include "platform/inactive_selection.h"
#include "platform/memo_lines.h"

// A multi-line text box holding the page body. Lines wrap at the box's width and never scroll
// sideways; Return inserts a line break and Tab moves the focus on. Alt with a letter types
// nothing.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent) : QPlainTextEdit(parent), Lines(*document()) {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setTabChangesFocus(true);
        platform::HideInactiveSelection(*this);
        // A disabled memo's text stays readable: darker than the style's faint grey.
        QPalette colours = palette();
        colours.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x60, 0x60));
        setPalette(colours);
    }

    TMemoLines Lines;

signals:
    void EnabledChanged();

protected:
    void changeEvent(QEvent* event) override {
        QPlainTextEdit::changeEvent(event);
        if (event->type() == QEvent::EnabledChange) emit EnabledChanged();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (platform::TypesWithAlt(*event)) {
            event->ignore();
            return;
        }
        // Shift+Return would insert a line separator inside the paragraph; it breaks the line
        // as Return does.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & Qt::ShiftModifier)) {
            textCursor().insertBlock();
            ensureCursorVisible();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};
