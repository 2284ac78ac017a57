// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/text_view_accessible.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "platform/text/text_view.h"

namespace platform {

TextViewAccessible::TextViewAccessible(TextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText) {}

// The widget is the TextView given to the constructor, so the static cast recovers it.
TextView* TextViewAccessible::View() const {
    return static_cast<TextView*>(widget());
}

// This object implements both text interfaces itself, so it hands out itself for them; any other
// interface type goes to the widget base.
void* TextViewAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) {
        return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

// The base state is kept, and these three flags are set on top of it whatever else the base
// reports.
QAccessible::State TextViewAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = true;
    state.selectableText = true;
    return state;
}

// The Value text is the whole document, built through the offset-based text() below; other kinds,
// such as the name, come from the widget base.
QString TextViewAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) return text(0, characterCount());
    return QAccessibleWidget::text(kind);
}

void TextViewAccessible::setText(QAccessible::Text kind, const QString& text) {
    // Only the Value is the document's text; every other kind stays with the widget base.
    if (kind != QAccessible::Value) {
        QAccessibleWidget::setText(kind, text);
        return;
    }
    // As the user's edit, so that it can be undone.
    View()->ReplaceRange(0, View()->Store().Size(), text);
}

// At most one selection exists, at index 0. Both offsets are zeroed first, so any other index, or
// no selection, reads as an empty range at 0; a selection is reported as start <= end, whichever
// end the caret is on.
void TextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !View()->HasSelection()) return;
    *startOffset = static_cast<int>(View()->SelectionStart());
    *endOffset = static_cast<int>(View()->SelectionEnd());
}

int TextViewAccessible::selectionCount() const {
    return View()->HasSelection() ? 1 : 0;
}

// The view holds a single selection, so adding one replaces the current one.
void TextViewAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void TextViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) View()->SetCaret(View()->CaretPosition());
}

// Negative offsets are refused before the cast to size_t, where they would turn into huge
// positions; offsets past the end are clamped by SetSelection. startOffset becomes the anchor and
// endOffset the caret, so a reversed range leaves the caret at its start.
void TextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0 || startOffset < 0 || endOffset < 0) return;
    View()->SetSelection(static_cast<std::size_t>(startOffset),
                         static_cast<std::size_t>(endOffset));
}

// Offsets are store positions with each line break one character, so the caret position passes
// through unchanged.
int TextViewAccessible::cursorPosition() const {
    return static_cast<int>(View()->CaretPosition());
}

// A negative position is ignored rather than clamped to 0.
void TextViewAccessible::setCursorPosition(int position) {
    if (position >= 0) View()->SetCaret(static_cast<std::size_t>(position));
}

QString TextViewAccessible::text(int startOffset, int endOffset) const {
    // A negative or inverted range gives an empty string and never reaches View()->Text.
    if (startOffset < 0 || endOffset < startOffset) return {};
    return View()->Text(static_cast<std::size_t>(startOffset), static_cast<std::size_t>(endOffset));
}

int TextViewAccessible::characterCount() const {
    return static_cast<int>(View()->Store().Size());
}

// The item is looked for only inside the store line that holds the offset, so no item except a
// break itself ever spans a break: empty lines and breaks first, then paragraphs and view rows,
// then graphemes, words and sentences through QTextBoundaryFinder on that line's text.
std::pair<int, int> TextViewAccessible::ItemAt(int offset,
                                               QAccessible::TextBoundaryType boundaryType) const {
    const page::LineStore& store = View()->Store();
    const int size = characterCount();
    // Offsets past either end are clamped, so the range returned always lies inside [0, size].
    offset = std::clamp(offset, 0, size);
    if (boundaryType == QAccessible::NoBoundary) return {0, size};
    // PieceEnd is the end of the line's text, before its break, so an empty line has start == end.
    const int line = store.PieceAt(static_cast<std::size_t>(offset));
    const int start = static_cast<int>(store.PieceStart(line));
    const int end = static_cast<int>(store.PieceEnd(line));
    // Items end before a line's break, as in Qt's own text boxes; an empty line is its break,
    // so that it still is an item a reader can step onto. A break is a character of its own.
    if (start == end || (boundaryType == QAccessible::CharBoundary && offset == end)) {
        return {offset, std::min(offset + 1, size)};
    }
    // A paragraph is the store line without its break.
    if (boundaryType == QAccessible::ParagraphBoundary) return {start, end};
    if (boundaryType == QAccessible::LineBoundary) {
        // A row of the view: the line as wrapped at the box's width, with the space it was
        // wrapped at.
        const auto row = View()->RowAround(static_cast<std::size_t>(offset));
        const int rowStart = static_cast<int>(row.first);
        int rowEnd = static_cast<int>(row.second);
        // RowAround drops the space a row was wrapped at; the start of the next row puts it back.
        // For "hello world" wrapped after "hello ", RowAround(2) is [0, 5), RowAround(6) starts at
        // 6, so the item is [0, 6). When no space was dropped the next row starts at 5 and the max
        // keeps 5.
        if (rowEnd < end) {
            const auto next = View()->RowAround(static_cast<std::size_t>(rowEnd + 1));
            rowEnd = std::max(rowEnd, static_cast<int>(next.first));
        }
        return {rowStart, rowEnd};
    }
    // Only this line's text is searched, so finder positions are columns from start and boundaries
    // never cross a break.
    const QString text =
        View()->Text(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    // The remaining type here is SentenceBoundary. CharBoundary only reaches this point before the
    // line's end, and graphemes keep a surrogate pair or a base with its combining marks together
    // as one item.
    const QTextBoundaryFinder::BoundaryType kind =
        boundaryType == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                    : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(kind, text);
    const int column = offset - start;
    // At the line's end, the item that ends there.
    if (column == text.size()) {
        finder.toEnd();
        return {start + static_cast<int>(std::max<qsizetype>(0, finder.toPreviousBoundary())), end};
    }
    // Inside the line the item runs from the boundary at or before the column to the next one
    // after it. In "hi there", column 4 gives [3, 8); column 2 is a boundary, so it gives [2, 3),
    // the space alone. A failed move (-1) falls back to the line's start or end.
    finder.setPosition(column);
    qsizetype from = column;
    if (!finder.isAtBoundary()) from = finder.toPreviousBoundary();
    finder.setPosition(column);
    qsizetype to = finder.toNextBoundary();
    if (from < 0) from = 0;
    if (to < 0) to = text.size();
    return {start + static_cast<int>(from), start + static_cast<int>(to)};
}

QString TextViewAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // The offset equal to the count, the caret's place after the last character, is accepted; out
    // of range leaves both offsets at -1 and returns an empty string.
    if (offset < 0 || offset > characterCount()) return {};
    const auto [start, end] = ItemAt(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString TextViewAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    // The item before is the one holding the character just before the current item's start. In
    // "hi there" with words, offset 5 lies in [3, 8), so ItemAt(2) gives [2, 3), the space; an
    // item starting at 0 has nothing before it.
    if (offset <= 0 || offset > characterCount()) return {};
    const int at = ItemAt(offset, boundaryType).first;
    if (at <= 0) return {};
    const auto [start, end] = ItemAt(at - 1, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString TextViewAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    if (offset < 0 || offset >= characterCount()) return {};
    const auto item = ItemAt(offset, boundaryType);
    int at = item.second;
    // The break after an item that leaves it out is not an item of its own.
    if (at < characterCount() && ItemAt(at, boundaryType) == item) ++at;
    // Past the last item both offsets become the count and the text is empty.
    if (at >= characterCount()) {
        *startOffset = *endOffset = characterCount();
        return {};
    }
    const auto [start, end] = ItemAt(at, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QRect TextViewAccessible::characterRect(int offset) const {
    if (offset < 0 || offset > characterCount()) return {};
    QRect rect = View()->CaretRect(static_cast<std::size_t>(offset));
    // CaretRect returns an empty rect only when the row is not in view, so such offsets report no
    // rectangle.
    if (rect.isEmpty() && rect.height() == 0) return {};
    const auto next = static_cast<std::size_t>(std::min(offset + 1, characterCount()));
    const QRect after = View()->CaretRect(next);
    // The character's box runs up to the next caret place when that is on the same row and further
    // right: carets at x = 10 and x = 17 give right = 16, a width of 7. Otherwise the one-pixel
    // caret rect is kept.
    if (after.top() == rect.top() && after.left() > rect.left()) rect.setRight(after.left() - 1);
    // Accessibility clients work in screen coordinates, so the viewport-relative rect is mapped to
    // global ones.
    return QRect(View()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TextViewAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = View()->viewport()->mapFromGlobal(point);
    // Points outside the viewport have no offset and give -1; inside it, PositionAt picks the
    // nearest position on the row under the point.
    if (!View()->viewport()->rect().contains(local)) return -1;
    return static_cast<int>(View()->PositionAt(local));
}

void TextViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
    if (startIndex < 0 || endIndex < startIndex) return;
    // The end is made visible first and the start last, so when the range is taller than the view,
    // the start is what stays in sight.
    View()->EnsureVisible(static_cast<std::size_t>(endIndex));
    View()->EnsureVisible(static_cast<std::size_t>(startIndex));
}

QString TextViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One run: the whole text has the box's font and colours.
    *startOffset = 0;
    *endOffset = characterCount();
    if (offset < 0 || offset > characterCount()) {
        *startOffset = *endOffset = -1;
        return {};
    }
    const QFont font = View()->font();
    const QPalette palette = View()->palette();
    auto rgb = [](const QColor& c) {
        return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
    };
    // The first arg() with three strings fills %1 to %3; each later single arg() fills the lowest
    // marker left, so %4, %5 and %6 get the point size, the style and the weight in that order.
    return QStringLiteral(
               "background-color:%1;color:%2;font-family:\"%3\";font-size:%4pt;"
               "font-style:%5;font-weight:%6;text-align:left;")
        .arg(rgb(palette.color(QPalette::Base)), rgb(palette.color(QPalette::Text)), font.family())
        .arg(font.pointSizeF())
        .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"))
        .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
}

void TextViewAccessible::deleteText(int startOffset, int endOffset) {
    replaceText(startOffset, endOffset, QString());
}

void TextViewAccessible::insertText(int offset, const QString& text) {
    replaceText(offset, offset, text);
}

// A negative or inverted range is ignored; ReplaceRange clamps the range to the text and records
// the change as one undoable step.
void TextViewAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (startOffset < 0 || endOffset < startOffset) return;
    View()->ReplaceRange(static_cast<std::size_t>(startOffset), static_cast<std::size_t>(endOffset),
                         text);
}

}  // namespace platform
