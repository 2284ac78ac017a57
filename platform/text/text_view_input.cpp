// SPDX-License-Identifier: GPL-3.0-or-later
// What the keyboard, the mouse, the wheel, input methods and drag and drop do in the box.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include "platform/text/alt_keys.h"
#include "platform/text/store_text.h"
#include "platform/text/text_view.h"

namespace platform {
namespace {

// Whether a key's text is to be typed, as Qt's own text controls decide it.
bool TypesText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    // Format characters such as the zero-width joiner come with Ctrl+Shift on some layouts.
    if (c.category() == QChar::Other_Format) return true;
    // The keypad flag is masked out, so a number-pad digit counts like any other key.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Ctrl or Ctrl+Shift chords never type text, apart from the format characters above; chords
    // with Alt or Meta are not refused here.
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
        return false;
    }
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
    // A character outside the basic plane arrives as a surrogate pair, whose first half alone does
    // not count as printable.
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

}  // namespace

bool TextView::event(QEvent* event) {
    // Accepting the override sends the key to keyPressEvent instead of letting it fire a window
    // shortcut with the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        // The keys the box handles itself are not the window's shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        static const QKeySequence::StandardKey kOwn[] = {QKeySequence::Copy,
                                                         QKeySequence::Paste,
                                                         QKeySequence::Cut,
                                                         QKeySequence::Undo,
                                                         QKeySequence::Redo,
                                                         QKeySequence::SelectAll,
                                                         QKeySequence::Delete,
                                                         QKeySequence::Backspace,
                                                         QKeySequence::DeleteEndOfWord,
                                                         QKeySequence::DeleteStartOfWord,
                                                         QKeySequence::MoveToStartOfDocument,
                                                         QKeySequence::MoveToEndOfDocument,
                                                         QKeySequence::SelectStartOfDocument,
                                                         QKeySequence::SelectEndOfDocument,
                                                         QKeySequence::MoveToNextWord,
                                                         QKeySequence::MoveToPreviousWord,
                                                         QKeySequence::SelectNextWord,
                                                         QKeySequence::SelectPreviousWord,
                                                         QKeySequence::MoveToStartOfLine,
                                                         QKeySequence::MoveToEndOfLine,
                                                         QKeySequence::SelectStartOfLine,
                                                         QKeySequence::SelectEndOfLine};
        for (QKeySequence::StandardKey own : kOwn) {
            if (key->matches(own)) {
                event->accept();
                return true;
            }
        }
        const QString text = key->text();
        // Printable keys without Ctrl or Meta are claimed too, so a one-letter shortcut never
        // takes a typed letter; keys for which TypesWithAlt holds are left to the window.
        if (!text.isEmpty() && text.front().isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !TypesWithAlt(*key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent* event) {
    // Keys for which TypesWithAlt holds are ignored here, and so go on to the parent.
    if (TypesWithAlt(*event)) {
        event->ignore();
        return;
    }
    // Movement keys are tried before editing keys, and both before plain text, so a key both could
    // claim is handled as movement or editing; keys nothing handles are ignored and go on to the
    // parent.
    if (HandleMovement(event) || HandleEditing(event)) {
        event->accept();
        return;
    }
    if (TypesText(*event)) {
        Type(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

void TextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        const QRect rect = CaretRect(caret_);
        // Only the caret's strip is repainted, a little wider than the one-pixel caret.
        if (!rect.isEmpty()) viewport()->update(rect.adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == dragScroll_.timerId()) {
        // While the pointer stays above or below the viewport, each tick scrolls one row; once it
        // is back inside, the timer stops.
        if (dragPoint_.y() < 0) {
            ScrollRows(-1);
        } else if (dragPoint_.y() > viewport()->height()) {
            ScrollRows(1);
        } else {
            dragScroll_.stop();
        }
        // The selection is stretched again after the scroll, so it follows the rows that just came
        // into view.
        DragSelect(dragPoint_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

bool TextView::IsInSelection(QPoint point) const {
    if (!HasSelection()) return false;
    const std::size_t position = PositionAt(point);
    // The selection's end is exclusive, so a click just after the selected text is outside it.
    return position >= SelectionStart() && position < SelectionEnd();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    // A click ends a composition where it is, before the caret goes to the click.
    FinishComposition();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A triple click is a press within the double-click interval after a double click and
        // within the drag distance of where it was.
        const bool tripleClick =
            sinceDoubleClick_.isValid() &&
            !sinceDoubleClick_.hasExpired(QApplication::doubleClickInterval()) &&
            (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
        // The timer is cleared so that a fourth click is not taken as another triple click.
        sinceDoubleClick_.invalidate();
        if (tripleClick && !(event->modifiers() & Qt::ShiftModifier)) {
            selecting_ = true;
            dragUnit_ = Unit::Line;
            unitAnchor_ = LineAround(PositionAt(point));
            SetSelection(unitAnchor_.first, unitAnchor_.second);
            return;
        }
        // A press inside the selection may start a drag, so the caret is not moved yet;
        // mouseMoveEvent starts the drag, or mouseReleaseEvent places the caret.
        if (IsInSelection(point) && !(event->modifiers() & Qt::ShiftModifier)) {
            maybeDrag_ = true;
            pressPoint_ = point;
            return;
        }
        selecting_ = true;
        dragUnit_ = Unit::Character;
        wantedX_ = -1;
        MoveCaret(PositionAt(point), (event->modifiers() & Qt::ShiftModifier) != 0);
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Middle-click pastes only from a selection clipboard; on platforms without one, the click
        // does nothing.
        if (!clipboard->supportsSelection()) return;
        const QString text = clipboard->text(QClipboard::Selection);
        // The caret goes to the click even when the selection clipboard is empty.
        SetCaret(PositionAt(point));
        if (!text.isEmpty()) ApplyEdit(caret_, caret_, AsStoreText(text), Join::Never);
    }
}

void TextView::DragSelect(QPoint point) {
    std::size_t position = PositionAt(point);
    // When selecting by words or lines, the anchor is set directly to the far end of the first
    // unit, so that unit stays selected. With a double-clicked word at [10, 15), dragging back
    // into the word at [0, 5) gives anchor 15 and caret 0; dragging forward gives anchor 10 and a
    // caret at least at 15.
    if (dragUnit_ != Unit::Character) {
        const auto unit = UnitAround(position);
        if (position < unitAnchor_.first) {
            anchor_ = unitAnchor_.second;
            position = unit.first;
        } else {
            anchor_ = unitAnchor_.first;
            position = std::max(unit.second, unitAnchor_.second);
        }
    }
    MoveCaret(position, true);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (maybeDrag_) {
        // The drag starts only once the pointer has moved the platform's drag distance from the
        // press.
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
        maybeDrag_ = false;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setText(SelectedText());
        drag->setMimeData(mime);
        // The range is saved before exec, which runs until the drop; a drop into this view can
        // change the selection before exec returns.
        const std::size_t start = SelectionStart();
        const std::size_t end = SelectionEnd();
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move to another program takes the text away from here.
        if (action == Qt::MoveAction && drag->target() != viewport()) {
            ApplyEdit(start, end, {}, Join::Never);
        }
        return;
    }
    // Moves without the left button down, or after a press that did not start a selection, do
    // nothing.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    dragPoint_ = point;
    if (point.y() < 0 || point.y() > viewport()->height()) {
        // Outside the viewport, the timer keeps scrolling every 50 ms even while the mouse stays
        // still.
        if (!dragScroll_.isActive()) dragScroll_.start(50, this);
    } else {
        dragScroll_.stop();
    }
    DragSelect(point);
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragScroll_.stop();
    // A press inside the selection that never turned into a drag becomes a plain click: the caret
    // goes to the release point.
    if (maybeDrag_) {
        maybeDrag_ = false;
        SetCaret(PositionAt(event->position().toPoint()));
    }
    // A finished mouse selection is put on the selection clipboard where the platform has one.
    if (selecting_) PutSelectionOnX();
    selecting_ = false;
    // The unit goes back to characters so the next press starts as a plain click.
    dragUnit_ = Unit::Character;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const auto word = WordAround(PositionAt(event->position().toPoint()));
    SetSelection(word.first, word.second);
    unitAnchor_ = word;
    dragUnit_ = Unit::Word;
    selecting_ = true;
    // A third click soon after, at the same place, selects the whole line.
    sinceDoubleClick_.start();
    doubleClickPoint_ = event->position().toPoint();
    PutSelectionOnX();
}

void TextView::wheelEvent(QWheelEvent* event) {
    // Wheel turns with Ctrl or Shift are ignored and go on to the parent.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    // Deltas are summed until they reach a whole step of 120. Touchpad deltas of 40, 40 and 50
    // make 130, one step with 10 left; C++ division truncates toward zero, so -130 gives -1 step
    // with -10 left.
    wheelRemainder_ += event->angleDelta().y();
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) ScrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateStandardContextMenu(this);
    // The menu deletes itself when closed, because popup() returns at once.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextView::SetPreedit(const QString& text,
                          const QList<QInputMethodEvent::Attribute>& attributes) {
    preedit_ = text;
    preeditAttributes_ = attributes;
    // The preedit caret is at the end of the preedit text unless a Cursor attribute places it.
    preeditCaret_ = static_cast<int>(text.size());
    QList<QTextLayout::FormatRange> formats;
    for (const QInputMethodEvent::Attribute& a : attributes) {
        if (a.type == QInputMethodEvent::Cursor) preeditCaret_ = a.start;
        if (a.type != QInputMethodEvent::TextFormat) continue;
        QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        // Only valid character formats are passed to the layout; the other attribute types are not
        // drawn here.
        if (format.isValid()) formats.append({a.start, a.length, format});
    }
    // The preedit is laid out at the caret, inside the caret's row, without entering the store.
    layouts_.SetPreedit(caret_, text, formats);
    viewport()->update();
}

void TextView::FinishComposition() {
    if (preedit_.isEmpty()) return;
    // The input method commits what it composed where it stands; one that does not has its
    // composition dropped, as Qt's own text boxes do.
    QGuiApplication::inputMethod()->commit();
    if (preedit_.isEmpty()) return;
    SetPreedit({}, {});
    QGuiApplication::inputMethod()->reset();
}

void TextView::inputMethodEvent(QInputMethodEvent* event) {
    // The preedit goes before the text changes, and comes back at the caret after.
    SetPreedit({}, {});
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        std::size_t from = SelectionStart();
        std::size_t to = SelectionEnd();
        // The replacement is counted from the caret: caret 10, replacementStart -3 and length 3
        // replace [7, 10). Without a replacement the commit goes over the selection.
        if (event->replacementLength() > 0) {
            const auto start = static_cast<long long>(caret_) + event->replacementStart();
            from = static_cast<std::size_t>(std::max<long long>(0, start));
            to = std::min(store_.Size(),
                          from + static_cast<std::size_t>(event->replacementLength()));
        }
        ApplyEdit(from, to, AsStoreText(event->commitString()), Join::Typing);
    }
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        // The selection is set only when no preedit is given with it.
        if (a.type == QInputMethodEvent::Selection && event->preeditString().isEmpty()) {
            // Counted from the caret's line, as the surrounding text the method was given.
            const auto start = static_cast<long long>(store_.PieceStart(store_.PieceAt(caret_)));
            // Line start 20, a.start 2 and a.length 3 select [22, 25); the ends are clamped to the
            // text.
            const auto clamped = [&](long long column) {
                return static_cast<std::size_t>(std::clamp<long long>(
                    start + column, 0, static_cast<long long>(store_.Size())));
            };
            SetSelection(clamped(a.start), clamped(static_cast<long long>(a.start) + a.length));
        }
    }
    // The new preedit goes in after the commit, at the caret where the commit left it.
    SetPreedit(event->preeditString(), event->attributes());
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Positions are counted from the start of the caret's line, because the surrounding text
    // handed to the method is that line.
    const int line = store_.PieceAt(caret_);
    const std::size_t start = store_.PieceStart(line);
    switch (query) {
        case Qt::ImEnabled:
            return isEnabled();
        case Qt::ImCursorRectangle:
            return CaretRect(caret_).translated(viewport()->geometry().topLeft());
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return static_cast<int>(caret_ - start);
        case Qt::ImAnchorPosition:
            // An anchor outside the caret's line is reported at the line's nearest edge.
            return static_cast<int>(std::clamp(anchor_, start, store_.PieceEnd(line)) - start);
        case Qt::ImSurroundingText:
            return Text(start, store_.PieceEnd(line));
        case Qt::ImCurrentSelection:
            return SelectedText();
        case Qt::ImAbsolutePosition:
            // Unlike the others, the absolute position counts from the start of the whole text.
            return static_cast<qlonglong>(caret_);
        case Qt::ImTextBeforeCursor:
            return Text(start, caret_);
        case Qt::ImTextAfterCursor:
            return Text(caret_, store_.PieceEnd(line));
        case Qt::ImHints:
            return static_cast<int>(inputMethodHints() | Qt::ImhMultiLine);
        case Qt::ImReadOnly:
            return false;
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TextView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TextView::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // dropCaret_ marks where the drop would land while the drag moves over the view.
    dropCaret_ = PositionAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dropEvent(QDropEvent* event) {
    // The drop marker goes away whether or not the drop is taken.
    dropCaret_.reset();
    viewport()->update();
    if (!event->mimeData()->hasText()) return;
    const std::size_t at = PositionAt(event->position().toPoint());
    const bool fromHere = event->source() == this;
    // Dropping the view's own text inside its selection changes nothing; reporting a copy keeps
    // the drag's source from deleting the text.
    if (fromHere && at >= SelectionStart() && at <= SelectionEnd()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    // A move within the view is one grouped undo step through MoveSelectionTo.
    if (fromHere && event->dropAction() == Qt::MoveAction) {
        MoveSelectionTo(at);
    } else {
        const std::u16string text = AsStoreText(event->mimeData()->text());
        // The caret goes to the drop point before the edit, so the history records that caret as
        // the selection before the insertion; the inserted text then ends up selected.
        SetCaret(at);
        ApplyEdit(at, at, text, Join::Never);
        SetSelection(at, at + text.size());
    }
    // The move is done here; the drag's source must not take the text away again.
    if (fromHere) event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace platform
