// SPDX-License-Identifier: GPL-3.0-or-later
// Where rows and positions are: the places of rows in the text, and their offsets in the view.
#include <QTextLayout>
#include <algorithm>

#include "platform/text/text_view.h"

namespace platform {

void TextView::UpdateGeometry() {
    // The wrapping width is the viewport less a margin on each side, kept at 1 or more so a
    // viewport narrower than its margins still gets a positive width.
    layouts_.SetGeometry(std::max(1, viewport()->width() - 2 * Margin()), font(), viewport());
}

int TextView::RowsInView() const {
    const qreal row = QFontMetricsF(font(), viewport()).height();
    // Only whole rows count, and at least one: a viewport 200 high with a margin of 4 and rows 16
    // high holds 192 / 16 = 12 rows.
    return std::max(1, static_cast<int>((viewport()->height() - 2 * Margin()) / row));
}

// A position becomes a line, a part of that line with its own layout, and a row inside that
// layout.
RowPlace TextView::PlaceOf(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t column = position - store_.PieceStart(line);
    const int part = layouts_.PartAt(line, column);
    const auto layout = layouts_.Layout(line, part);
    const QTextLine row = layout->lineForTextPosition(layouts_.LayoutColumn(line, part, column));
    // When the layout has no row for the column, the position is put on its last row.
    return {line, part, row.isValid() ? row.lineNumber() : layout->lineCount() - 1};
}

TextView::Row TextView::RowAt(const RowPlace& place) const {
    return {layouts_.Layout(place.line, place.part), place.row,
            store_.PieceStart(place.line) + layouts_.PartStart(place.line, place.part)};
}

qreal TextView::HeightOf(const RowPlace& place) const {
    return RowAt(place).layout->lineAt(place.row).height();
}

std::size_t TextView::RowStart(const RowPlace& place) const {
    const Row row = RowAt(place);
    return store_.PieceStart(place.line) +
           layouts_.LineColumn(place.line, place.part, row.layout->lineAt(place.row).textStart());
}

int TextView::ColumnInLayout(const RowPlace& place, std::size_t position) const {
    return layouts_.LayoutColumn(place.line, place.part, position - store_.PieceStart(place.line));
}

// Rows are walked inside a part, then across the line's parts, then on to the next line. At the
// last row of the text it returns false and leaves place unchanged.
bool TextView::NextRow(RowPlace& place) const {
    if (place.row + 1 < layouts_.Rows(place.line, place.part)) {
        ++place.row;
    } else if (place.part + 1 < layouts_.Parts(place.line)) {
        place = {place.line, place.part + 1, 0};
    } else if (place.line + 1 < store_.Pieces()) {
        place = {place.line + 1, 0, 0};
    } else {
        return false;
    }
    return true;
}

// Going back into a previous part or line lands on its last row.
bool TextView::PreviousRow(RowPlace& place) const {
    if (place.row > 0) {
        --place.row;
    } else if (place.part > 0) {
        --place.part;
        place.row = layouts_.Rows(place.line, place.part) - 1;
    } else if (place.line > 0) {
        --place.line;
        place.part = layouts_.Parts(place.line) - 1;
        place.row = layouts_.Rows(place.line, place.part) - 1;
    } else {
        return false;
    }
    return true;
}

RowPlace TextView::LastRow() const {
    const int line = store_.Pieces() - 1;
    const int part = layouts_.Parts(line) - 1;
    return {line, part, layouts_.Rows(line, part) - 1};
}

// The y of a row's top in the viewport, found by adding up row heights from top_. A row above top_
// has none, and the walk stops once y passes the viewport height plus one more row height, so a
// row far below the view gives nullopt without walking the rest of the text.
std::optional<qreal> TextView::TopOf(const RowPlace& place) const {
    if (place < top_) return std::nullopt;
    qreal y = Margin();
    const qreal limit = viewport()->height() + HeightOf(top_);
    for (RowPlace row = top_; row < place;) {
        y += HeightOf(row);
        if (y > limit || !NextRow(row)) return std::nullopt;
    }
    return y;
}

// The index of top_ among all rows of its line, counted across the line's parts.
int TextView::FirstRow() const {
    return static_cast<int>(layouts_.IndexOf(top_) - layouts_.IndexOf({top_.line, 0, 0}));
}

QRect TextView::CaretRect(std::size_t position) const {
    position = std::min(position, store_.Size());
    const RowPlace around = PlaceOf(position);
    int column = ColumnInLayout(around, position);
    RowPlace place = around;
    // At the caret during a composition, the caret sits inside the preedit text, and that text can
    // wrap onto a later row, so the row is looked up again for the shifted column.
    if (!preedit_.isEmpty() && position == caret_) {
        column += preeditCaret_;
        const QTextLine row = RowAt(around).layout->lineForTextPosition(column);
        if (row.isValid()) place.row = row.lineNumber();
    }
    const std::optional<qreal> top = TopOf(place);
    // A row outside the view has no rectangle; callers take an empty rect to mean not shown.
    if (!top) return {};
    const QTextLine row = RowAt(place).layout->lineAt(place.row);
    return QRectF(Margin() + row.cursorToX(column), *top, 1, row.height()).toAlignedRect();
}

std::size_t TextView::PositionAt(QPoint point) const {
    // Points above the top margin count as being on the top row.
    const qreal y = std::max<qreal>(point.y(), Margin());
    const qreal x = point.x() - Margin();
    const qreal bottom = viewport()->height();
    qreal top = Margin();
    RowPlace place = top_;
    for (;;) {
        const Row row = RowAt(place);
        const QTextLine text = row.layout->lineAt(place.row);
        // The last row that reaches the viewport's bottom takes any point below it, so a point
        // past the view picks a place on that row.
        const bool lastInView = top + text.height() >= bottom;
        if (y < top + text.height() || lastInView) {
            return store_.PieceStart(place.line) +
                   layouts_.LineColumn(place.line, place.part, text.xToCursor(x));
        }
        top += text.height();
        // Below the text's last row: its end, as in any text box.
        if (!NextRow(place)) return store_.Size();
    }
}

std::pair<std::size_t, std::size_t> TextView::RowAround(std::size_t position) const {
    const RowPlace place = PlaceOf(std::min(position, store_.Size()));
    const Row row = RowAt(place);
    const QTextLine text = row.layout->lineAt(place.row);
    const std::size_t lineStart = store_.PieceStart(place.line);
    const std::size_t start =
        lineStart + layouts_.LineColumn(place.line, place.part, text.textStart());
    std::size_t end = lineStart + layouts_.LineColumn(place.line, place.part,
                                                      text.textStart() + text.textLength());
    // The row's end is clamped to the line's text, so the line break is never part of a row.
    end = std::min(end, store_.PieceEnd(place.line));
    // A wrapped row ends at the space it was broken at; its end is before that space.
    const bool wrapped =
        place.row + 1 < row.layout->lineCount() || place.part + 1 < layouts_.Parts(place.line);
    if (wrapped && end > start && QChar(store_.At(end - 1)).isSpace()) --end;
    return {start, end};
}

void TextView::EnsureVisible(std::size_t position) {
    const RowPlace place = PlaceOf(std::min(position, store_.Size()));
    // A row above the view becomes the top row.
    if (place < top_) {
        ScrollToRow(place);
        return;
    }
    const qreal height = HeightOf(place);
    const std::optional<qreal> top = TopOf(place);
    // A row already wholly inside the view's bottom margin needs no scrolling.
    if (top && *top + height <= viewport()->height() - Margin()) return;
    // Below the view: the row goes to the bottom.
    const qreal room = viewport()->height() - 2 * Margin();
    qreal filled = height;
    RowPlace start = place;
    // Rows above the target are added while they still fit: with room 100 and rows 20 high, four
    // rows above make 100, a fifth would make 120, so scrolling starts four rows above the target.
    for (RowPlace previous = place; PreviousRow(previous);) {
        filled += HeightOf(previous);
        if (filled > room) break;
        start = previous;
    }
    ScrollToRow(start);
}

}  // namespace platform
