#pragma once

#include <QKeyEvent>
#include <QPlainTextEdit>

#include "platform/inactive_selection.h"
#include "platform/memo_layout.h"
#include "platform/memo_lines.h"

// A multi-line text box holding the page body. Lines wrap at the box's width and never scroll
// sideways; Return inserts a line break and Tab moves the focus on.
class TMemo : public QPlainTextEdit {
public:
    explicit TMemo(QWidget* parent) : QPlainTextEdit(parent), Lines(OwnDocument()) {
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

protected:
    void keyPressEvent(QKeyEvent* event) override {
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

private:
    // Gives the memo a document laid out by TMemoLayout, with the font and paint device the
    // memo set up for its first one.
    QTextDocument& OwnDocument() {
        auto* own = new QTextDocument(this);
        auto* layout = new TMemoLayout(own);
        layout->setPaintDevice(viewport());
        own->setDocumentLayout(layout);
        own->setDefaultFont(font());
        setDocument(own);
        return *own;
    }
};
