// SPDX-License-Identifier: GPL-3.0-or-later
// Where the caret keys take the caret, and the keys that edit.
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "platform/text/text_view.h"

namespace platform {

// Takes the line holding the position and the column within it, turns that column into a column of
// the layout part that holds it, and asks the layout for the next cursor place. That place is a
// grapheme boundary, so a surrogate pair or a base letter with its marks is stepped over whole.
// The result is turned back into a line column and then into a text position.
std::size_t TextView::NextCharacter(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t column = position - store_.PieceStart(line);
    // At or past the line's end, the next place is one on, over the separator, which is the start
    // of the next line; at the text's end the position stays at Size().
    if (position >= store_.PieceEnd(line)) return std::min(position + 1, store_.Size());
    // The conversion goes through the part's own columns because the layout of a part numbers its
    // characters from that part's start, not from the line's.
    const int part = layouts_.PartAt(line, column);
    const auto layout = layouts_.Layout(line, part);
    return store_.PieceStart(line) +
           layouts_.LineColumn(
               line, part, layout->nextCursorPosition(layouts_.LayoutColumn(line, part, column)));
}

// Works like NextCharacter in the other direction, with the layout's previousCursorPosition; at a
// line's start it steps back over the separator instead.
std::size_t TextView::PreviousCharacter(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t column = position - store_.PieceStart(line);
    if (column == 0) return position == 0 ? 0 : position - 1;
    // The part that holds the character before: a cut is the start of the part after it.
    const int part = layouts_.PartAt(line, column - 1);
    const auto layout = layouts_.Layout(line, part);
    return store_.PieceStart(line) +
           layouts_.LineColumn(
               line, part,
               layout->previousCursorPosition(layouts_.LayoutColumn(line, part, column)));
}

// As NextCharacter, but SkipWords makes the layout jump to the next word boundary; past a line's
// end it still moves one position, onto the next line.
std::size_t TextView::NextWord(std::size_t position) const {
    const int line = store_.PieceAt(position);
    if (position >= store_.PieceEnd(line)) return std::min(position + 1, store_.Size());
    const std::size_t column = position - store_.PieceStart(line);
    const int part = layouts_.PartAt(line, column);
    const auto layout = layouts_.Layout(line, part);
    return store_.PieceStart(line) +
           layouts_.LineColumn(line, part,
                               layout->nextCursorPosition(layouts_.LayoutColumn(line, part, column),
                                                          QTextLayout::SkipWords));
}

// As PreviousCharacter with SkipWords; at a line's start it steps back over one separator only, so
// a word move never skips a whole line.
std::size_t TextView::PreviousWord(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t column = position - store_.PieceStart(line);
    if (column == 0) return position == 0 ? 0 : position - 1;
    const int part = layouts_.PartAt(line, column - 1);
    const auto layout = layouts_.Layout(line, part);
    return store_.PieceStart(line) +
           layouts_.LineColumn(
               line, part,
               layout->previousCursorPosition(layouts_.LayoutColumn(line, part, column),
                                              QTextLayout::SkipWords));
}

// HandleMovement calls this to decide which way Left and Right go; the direction is the one
// layouts_ reports for the whole line, not for the script at the caret.
bool TextView::RightToLeft(std::size_t position) const {
    return layouts_.Direction(store_.PieceAt(position)) == Qt::RightToLeft;
}

// Returns the half-open range of the word, or of the gap between words, at the position.
// QTextBoundaryFinder works on a window of the line only. Example: in a line from 0 to 10000,
// position 5000 gives start 3976, end 6024 and column 1024.
std::pair<std::size_t, std::size_t> TextView::WordAround(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t lineStart = store_.PieceStart(line);
    const std::size_t lineEnd = store_.PieceEnd(line);
    // A word is looked for in the characters around the position, not in the whole line.
    constexpr std::size_t kAround = 1024;
    // The test comes before the subtraction, so position - kAround is only taken when it stays
    // above lineStart and cannot wrap below zero.
    const std::size_t start = position - lineStart > kAround ? position - kAround : lineStart;
    const std::size_t end = std::min(lineEnd, position + kAround);
    const QString text = Text(start, end);
    const auto column = static_cast<qsizetype>(position - start);
    // An empty window, as on an empty line, gives an empty range at the position.
    if (text.isEmpty()) return {position, position};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(std::min(column, text.size()));
    // A position at the start of a word keeps it as the range's start; otherwise the range starts
    // at the boundary before, which is the start of the word or gap the position is in.
    qsizetype from =
        finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            ? column
            : finder.toPreviousBoundary();
    // A negative result means no boundary was found; the window's start is then used.
    if (from < 0) from = 0;
    finder.setPosition(from);
    qsizetype to = finder.toNextBoundary();
    if (to < 0) to = text.size();
    // When the item found from the start ends before the position, the range is taken again from
    // the position to the next boundary, so it always holds or touches the position.
    if (to < column) {
        from = column;
        finder.setPosition(column);
        to = finder.toNextBoundary();
        if (to < 0) to = text.size();
    }
    return {start + static_cast<std::size_t>(from), start + static_cast<std::size_t>(to)};
}

// The range takes the separator after the line too, except on the last line, which has none.
// Example: line "ab" at 0 to 2 with a line after it gives 0 to 3.
std::pair<std::size_t, std::size_t> TextView::LineAround(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t end = store_.PieceEnd(line);
    return {store_.PieceStart(line), line + 1 < store_.Pieces() ? end + 1 : end};
}

// dragUnit_ is Line after a triple click and Word after a double click, so a drag extends by whole
// lines or whole words.
std::pair<std::size_t, std::size_t> TextView::UnitAround(std::size_t position) const {
    return dragUnit_ == Unit::Line ? LineAround(position) : WordAround(position);
}

// Steps the caret by rows, wrapped rows included, and keeps it under one x. wantedX_ below zero
// means no x is held; the current caret's x is then taken, so a run of Up or Down keeps that x
// across short rows.
std::size_t TextView::VerticalMove(std::size_t position, int rows) {
    RowPlace place = PlaceOf(position);
    const int column = ColumnInLayout(place, position);
    if (wantedX_ < 0) wantedX_ = RowAt(place).layout->lineAt(place.row).cursorToX(column);
    bool moved = false;
    // One row per turn towards zero: rows -3 takes three steps up. NextRow and PreviousRow return
    // false at the text's first or last row, which ends the walk early.
    for (; rows != 0; rows += rows > 0 ? -1 : 1) {
        if (!(rows > 0 ? NextRow(place) : PreviousRow(place))) break;
        moved = true;
    }
    // Down on the last row, as Up on the first, leaves the caret where it is.
    if (!moved) return position;
    const Row row = RowAt(place);
    const QTextLine target = row.layout->lineAt(place.row);
    // xToCursor gives the layout column nearest to the held x on the target row.
    int targetColumn = target.xToCursor(wantedX_);
    // The end of a wrapped row is the start of the next one; stay on this row.
    const bool wrapped =
        place.row + 1 < row.layout->lineCount() || place.part + 1 < layouts_.Parts(place.line);
    // Example: a wrapped row holds columns 0 to 10 and the next row starts at 10; an x past its
    // right edge gives 10, which would place the caret on the next row, so the column before, 9,
    // is taken.
    if (wrapped && targetColumn >= target.textStart() + target.textLength()) {
        targetColumn = row.layout->previousCursorPosition(target.textStart() + target.textLength());
    }
    return store_.PieceStart(place.line) +
           layouts_.LineColumn(place.line, place.part, targetColumn);
}

// Each entry pairs a moving key with its selecting key; the first entry that either matches wins,
// and a selecting match extends the selection. A key that matches none returns false, so the
// caller can try the editing keys.
bool TextView::HandleMovement(QKeyEvent* event) {
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int kind;
    };
    enum {
        kRight,
        kLeft,
        kWordRight,
        kWordLeft,
        kDown,
        kUp,
        kPageDown,
        kPageUp,
        kRowStart,
        kRowEnd,
        kLineStart,
        kLineEnd,
        kStart,
        kEnd
    };
    static const Move kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, kRight},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, kLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, kWordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, kWordLeft},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, kDown},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, kUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, kPageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, kPageUp},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, kRowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, kRowEnd},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, kLineStart},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, kLineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, kStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, kEnd},
    };
    for (const Move& move : kMoves) {
        const bool select = event->matches(move.select);
        if (!select && !event->matches(move.move)) continue;
        // Only vertical moves keep wantedX_; any other move lets go of it, so the next Up or Down
        // measures from the caret's new x.
        const bool vertical = move.kind == kDown || move.kind == kUp || move.kind == kPageDown ||
                              move.kind == kPageUp;
        if (!vertical) wantedX_ = -1;
        // In a right-to-left paragraph the arrows go the way they point on screen: Right
        // towards the line's start, as in Qt's own text boxes.
        const bool rightToLeft = RightToLeft(caret_);
        // Example: Right in a right-to-left line gives true != true, false, so it goes backward;
        // Left there gives false != true, true, so it goes forward.
        const bool forward = (move.kind == kRight || move.kind == kWordRight) != rightToLeft;
        std::size_t to = caret_;
        switch (move.kind) {
            case kRight:
            case kLeft:
                // A plain arrow over a selection only collapses it, to the edge the arrow points
                // at, without moving a further character.
                if (HasSelection() && !select) {
                    to = forward ? SelectionEnd() : SelectionStart();
                } else {
                    to = forward ? NextCharacter(caret_) : PreviousCharacter(caret_);
                }
                break;
            case kWordRight:
            case kWordLeft:
                to = forward ? NextWord(caret_) : PreviousWord(caret_);
                break;
            case kDown:
            case kUp: {
                const int rows = move.kind == kDown ? 1 : -1;
                to = VerticalMove(caret_, rows);
                // Selecting on from the last row or the first takes the rest of the text.
                RowPlace place = PlaceOf(caret_);
                if (select && to == caret_ && !(rows > 0 ? NextRow(place) : PreviousRow(place))) {
                    to = rows > 0 ? store_.Size() : 0;
                }
                break;
            }
            case kPageDown:
            case kPageUp: {
                // The view scrolls by a page first, then the caret moves as many rows. wantedX_ is
                // put back after the scroll, so the caret's move measures from the same x as
                // before it.
                const int rows = move.kind == kPageDown ? RowsInView() : -RowsInView();
                const qreal x = wantedX_;
                ScrollRows(rows);
                wantedX_ = x;
                to = VerticalMove(caret_, rows);
                // A page that reaches the first or last row goes on to the text's start or end.
                const auto [rowStart, rowEnd] = RowAround(to);
                if (move.kind == kPageDown && rowEnd == store_.Size()) to = rowEnd;
                if (move.kind == kPageUp && rowStart == 0) to = 0;
                break;
            }
            case kRowStart:
                // A row is one wrapped screen row; kLineStart and kLineEnd below go to the whole
                // line's ends, between its separators.
                to = RowAround(caret_).first;
                break;
            case kRowEnd:
                to = RowAround(caret_).second;
                break;
            case kLineStart:
                to = store_.PieceStart(store_.PieceAt(caret_));
                break;
            case kLineEnd:
                to = store_.PieceEnd(store_.PieceAt(caret_));
                break;
            case kStart:
                to = 0;
                break;
            case kEnd:
                to = store_.Size();
                break;
        }
        // wantedX_ is held across MoveCaret and put back only after vertical moves, so Up and Down
        // in a row keep one x.
        const qreal x = wantedX_;
        MoveCaret(to, select);
        if (vertical) wantedX_ = x;
        // A selection made with keys is also put on the clipboard's selection mode, where the
        // platform has one.
        if (select) PutSelectionOnX();
        return true;
    }
    return false;
}

// The first standard key that matches acts and true is returned. The word-erasing keys are tested
// before Delete and Backspace. Backspace counts only with Shift or the keypad flag, so other
// modifiers fall through to false.
bool TextView::HandleEditing(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Redo)) {
        Redo();
    } else if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Paste)) {
        Paste();
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        EraseBackward(true);
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        EraseForward(true);
    } else if (event->matches(QKeySequence::Delete)) {
        EraseForward(false);
    } else if (event->key() == Qt::Key_Backspace &&
               !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        EraseBackward(false);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return and Shift+Return both break the line.
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        // The separator goes through Type, so a line break is one undo entry and ends any run of
        // typing merged into one.
        Type(QString(QChar(page::LineStore::kSeparator)));
    } else {
        return false;
    }
    return true;
}

}  // namespace platform
