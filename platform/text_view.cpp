// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <algorithm>
#include <cmath>

#include "platform/alt_keys.h"

namespace platform {
namespace {

// Beyond this many laid-out lines the cache starts afresh; a view shows a few dozen.
constexpr std::size_t kCachedLayouts = 4096;

// QChar and char16_t are both one UTF-16 unit, so the run is read as QChars as it stands; the
// QString made from it holds its own copy of the characters.
QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// Any kind of line break a pasted or typed text brings becomes the store's separator.
std::u16string AsStoreText(const QString& text) {
    // A CR LF pair gives one separator, not two. Example: "a\r\nb\rc\n" becomes a, separator, b,
    // separator, c, separator.
    std::u16string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            // The LF of the pair is skipped here, and the loop's own step moves past it.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            out += page::LineStore::kSeparator;
        } else if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += page::LineStore::kSeparator;
        } else {
            out += c;
        }
    }
    return out;
}

// The accessibility events Qt's own text controls send for a change: the removed text is not
// known any more, and is told as spaces of its length. A screen reader reads no more than a
// line or so of a change, so a large one (an open, a new page, a paste of a book) is told by
// its first characters, not carried whole over the accessibility bus.
constexpr std::size_t kToldCharacters = 4096;

// Picks the one event that fits the change: an update when text was both removed and inserted, a
// removal or an insertion when only one of these happened. A change with neither sends nothing.
void ReportChange(QObject* view, std::size_t at, std::size_t removed, const QString& inserted) {
    if (!QAccessible::isActive()) return;
    const int position = static_cast<int>(at);
    // Spaces stand for the removed text, capped at kToldCharacters.
    const QString old(static_cast<qsizetype>(std::min(removed, kToldCharacters)), u' ');
    if (removed > 0 && !inserted.isEmpty()) {
        QAccessibleTextUpdateEvent event(view, position, old, inserted);
        QAccessible::updateAccessibility(&event);
    } else if (removed > 0) {
        QAccessibleTextRemoveEvent event(view, position, old);
        QAccessible::updateAccessibility(&event);
    } else if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(view, position, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// Whether a key's text is to be typed, as Qt's own text controls decide it.
bool TypesText(const QKeyEvent& event) {
    // Empty text means a key with no character, such as an arrow or a bare modifier.
    const QString text = event.text();
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    // Format characters such as the zero-width joiner come with Ctrl+Shift on some layouts.
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    // Ctrl alone or Ctrl with Shift is read as a shortcut, not text; Alt is not tested here, so
    // characters typed with AltGr still pass.
    if (modifiers == Qt::ControlModifier ||
        modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
        return false;
    }
    // isPrint fails for a high surrogate alone, so a character outside the Basic Multilingual
    // Plane is let through when the whole surrogate pair is there.
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

}  // namespace

// The view becomes the store's observer, and the store calls TextChanged or TextReplaced on it.
// reportedSize_ and piecesSeen_ start from the store as it is, so the first change is measured
// against that. Key compression is off, so each key press is handled on its own.
TextView::TextView(page::LineStore& store, QWidget* parent)
    : QAbstractScrollArea(parent),
      store_(store),
      reportedSize_(store.Size()),
      piecesSeen_(store.Pieces()) {
    store_.SetObserver(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // One step of the bar is one line, since the bar's range and value count lines.
    verticalScrollBar()->setSingleStep(1);
    // A widget that has not been shown yet is not visible, so this only marks the scroll range as
    // unknown; showEvent then computes it.
    UpdateScrollRange();
}

TextView::~TextView() {
    DetachStore();
}

// attached_ lets this run more than once: the store's observer is cleared only the first time.
void TextView::DetachStore() {
    if (attached_) store_.SetObserver(nullptr);
    attached_ = false;
}

// ---- layout -------------------------------------------------------------------------------

int TextView::TextWidth() const {
    // At least 1 pixel, so a viewport narrower than its margins still wraps into valid rows.
    return std::max(1, viewport()->width() - 2 * Margin());
}

qreal TextView::RowHeight() const {
    return QFontMetricsF(font()).height();
}

// Builds the layout of one line, wrapped to the text width, with its direction taken from its own
// text. The viewport is given as the paint device, so the metrics are those it is drawn with. Rows
// are stacked from y 0, so a row's y is its offset within the line, and boundingRect().height() is
// the line's whole height.
QTextLayout* TextView::MakeLayout(int line) const {
    auto* layout = new QTextLayout(ToQString(store_.PieceText(line)), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // Only the caret's line shows the text being composed, inserted at the caret's column;
    // CaretChanged and inputMethodEvent drop that line's layout when the composition or the caret
    // changes.
    if (!preedit_.isEmpty() && store_.PieceAt(caret_) == line) {
        layout->setPreeditArea(static_cast<int>(caret_ - store_.PieceStart(line)), preedit_);
        QList<QTextLayout::FormatRange> formats;
        for (const QInputMethodEvent::Attribute& a : preeditAttributes_) {
            if (a.type != QInputMethodEvent::TextFormat) continue;
            QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (!format.isValid()) continue;
            // An attribute's start is counted from the start of the composed text; the preedit
            // area's position turns it into a column of the layout.
            formats.append({layout->preeditAreaPosition() + a.start, a.length, format});
        }
        layout->setFormats(formats);
    }
    const qreal width = TextWidth();
    qreal y = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(width);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

// Layouts are cached by line number and made on first use; at kCachedLayouts entries the whole
// cache is emptied before the new one goes in.
std::shared_ptr<QTextLayout> TextView::LayoutOf(int line) const {
    auto found = layouts_.find(line);
    if (found != layouts_.end()) return found->second;
    // A caller may hold a layout across this call: the cache lets go of its layouts, and each
    // goes once nobody holds it.
    if (layouts_.size() >= kCachedLayouts) layouts_.clear();
    return layouts_.emplace(line, std::shared_ptr<QTextLayout>(MakeLayout(line))).first->second;
}

// const because the cache is held in a mutable member; every layout depends on the width and the
// font, so a resize or a font or style change calls this.
void TextView::ForgetLayouts() const {
    layouts_.clear();
}

// A column the layout does not place falls back to the last row, or to row 0 when there are no
// rows.
int TextView::RowOf(const QTextLayout& layout, int column) {
    const QTextLine row = layout.lineForTextPosition(column);
    return row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1);
}

// Counts rows of the font's nominal height, at least one, so a page move always moves.
int TextView::RowsInView() const {
    return std::max(1, static_cast<int>((viewport()->height() - 2 * Margin()) / RowHeight()));
}

// Gives the viewport y of a row's top, or nothing when the row is above the first shown row or
// below the view. The walk starts at the margin less the first shown row's offset within its line.
// Example: margin 4 and firstRow_ at y 40 within its line give y -36, so that row's top lands at
// 4.
std::optional<qreal> TextView::TopOf(int line, int row) const {
    if (line < firstLine_ || (line == firstLine_ && row < firstRow_)) return std::nullopt;
    // Each line is at least one row high, so a line more than RowsInView() + 1 lines below the top
    // cannot be in view.
    if (line - firstLine_ > RowsInView() + 1) return std::nullopt;
    const auto first = LayoutOf(firstLine_);
    qreal y = Margin() - first->lineAt(firstRow_).y();
    for (int l = firstLine_; l < line; ++l) {
        y += LayoutOf(l)->boundingRect().height();
        // Once the running y passes the bottom, the rest of the lines need not be laid out.
        if (y > viewport()->height()) return std::nullopt;
    }
    return y + LayoutOf(line)->lineAt(row).y();
}

// ---- scrolling ----------------------------------------------------------------------------

void TextView::UpdateScrollRange() {
    // A hidden view lays out nothing: it takes its range when shown, at the size it shows at.
    scrollRangeKnown_ = isVisible();
    // The walk goes up from the text's last row, adding row heights, and keeps the highest row
    // from which everything below still fits. Example: room 100 and rows 20 high: the sums 20 to
    // 100 fit, 120 does not, so the last start is the fifth row from the end.
    if (!scrollRangeKnown_) return;
    // The last place the view may start at: from there on, the rest just fills the view.
    const qreal room = viewport()->height() - 2 * Margin();
    int line = store_.Pieces() - 1;
    int row = LayoutOf(line)->lineCount() - 1;
    lastLine_ = line;
    lastRow_ = row;
    qreal height = 0;
    do {
        height += LayoutOf(line)->lineAt(row).height();
        if (height > room) break;
        lastLine_ = line;
        lastRow_ = row;
    } while (PreviousRow(line, row));
    ClampScroll();
    settingScrollBar_ = true;
    // The bar counts lines, not rows; settingScrollBar_ makes scrollContentsBy ignore the moves
    // made here.
    verticalScrollBar()->setRange(0, lastLine_);
    verticalScrollBar()->setPageStep(RowsInView());
    verticalScrollBar()->setValue(firstLine_);
    settingScrollBar_ = false;
}

void TextView::ClampScroll() {
    if (!scrollRangeKnown_) return;
    if (firstLine_ > lastLine_ || (firstLine_ == lastLine_ && firstRow_ > lastRow_)) {
        firstLine_ = lastLine_;
        firstRow_ = lastRow_;
    }
    firstLine_ = std::max(0, firstLine_);
    // A row number beyond its line's rows, as after a relayout at a new width, goes back to the
    // line's first row.
    if (firstRow_ > 0 && firstRow_ >= LayoutOf(firstLine_)->lineCount()) firstRow_ = 0;
}

// Repaints only the strip of one line. On the top line its first rows may be above the view, so
// the strip starts above the margin by the first shown row's offset.
void TextView::UpdateLine(int line) {
    std::optional<qreal> top;
    if (line == firstLine_) {
        top = Margin() - LayoutOf(line)->lineAt(firstRow_).y();
    } else {
        top = TopOf(line, 0);
    }
    if (!top) return;
    const qreal height = LayoutOf(line)->boundingRect().height();
    viewport()->update(QRectF(0, *top, viewport()->width(), height).toAlignedRect());
}

// Does nothing when the top stays where it was. Otherwise the bar is moved without echoing back
// through scrollContentsBy, and with the focus the input method is told the caret's rectangle
// moved.
void TextView::ScrollToRow(int line, int row) {
    const int oldLine = firstLine_;
    const int oldRow = firstRow_;
    firstLine_ = line;
    firstRow_ = row;
    ClampScroll();
    if (firstLine_ == oldLine && firstRow_ == oldRow) return;
    settingScrollBar_ = true;
    verticalScrollBar()->setValue(firstLine_);
    settingScrollBar_ = false;
    viewport()->update();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// Steps to the next row, moving to row 0 of the next line after a line's last row; at the text's
// last row it returns false and leaves both values as they were.
bool TextView::NextRow(int& line, int& row) const {
    if (row + 1 < LayoutOf(line)->lineCount()) {
        ++row;
    } else if (line + 1 < store_.Pieces()) {
        ++line;
        row = 0;
    } else {
        return false;
    }
    return true;
}

// Steps back a row, to the last row of the line before after row 0; at the text's first row it
// returns false and changes nothing.
bool TextView::PreviousRow(int& line, int& row) const {
    if (row > 0) {
        --row;
    } else if (line > 0) {
        --line;
        row = LayoutOf(line)->lineCount() - 1;
    } else {
        return false;
    }
    return true;
}

// Down stops at the last start, so the view never scrolls past the point where the text fills it;
// up stops at the text's first row.
void TextView::ScrollRows(int rows) {
    int line = firstLine_;
    int row = firstRow_;
    for (; rows > 0; --rows) {
        if (line > lastLine_ || (line == lastLine_ && row >= lastRow_)) break;
        if (!NextRow(line, row)) break;
    }
    for (; rows < 0 && PreviousRow(line, row); ++rows) {
    }
    ScrollToRow(line, row);
}

// A move of the bar by the user sets the top to the first row of the line its value names.
void TextView::scrollContentsBy(int, int) {
    if (settingScrollBar_) return;
    firstLine_ = verticalScrollBar()->value();
    firstRow_ = 0;
    ClampScroll();
    viewport()->update();
}

// A position above the view becomes its top row; one fully in view leaves the view as it is; one
// below puts its row at the bottom.
void TextView::EnsureVisible(std::size_t position) {
    const int line = store_.PieceAt(position);
    const auto layout = LayoutOf(line);
    const int row = RowOf(*layout, static_cast<int>(position - store_.PieceStart(line)));
    if (line < firstLine_ || (line == firstLine_ && row < firstRow_)) {
        ScrollToRow(line, row);
        return;
    }
    const qreal bottom = viewport()->height() - Margin();
    // Nothing comes back when the row is below the view, or too far down to be measured, and the
    // view then scrolls.
    const std::optional<qreal> top = TopOf(line, row);
    if (top && *top + layout->lineAt(row).height() <= bottom) return;
    // Below the view: the row goes to the bottom.
    qreal height = layout->lineAt(row).height();
    int startLine = line;
    int startRow = row;
    const qreal room = viewport()->height() - 2 * Margin();
    int previousLine = line;
    int previousRow = row;
    // Walks up from the row while the rows above still fit, so the row ends at the bottom with as
    // many rows above it as there is room for.
    while (PreviousRow(previousLine, previousRow)) {
        const qreal rowHeight = LayoutOf(previousLine)->lineAt(previousRow).height();
        if (height + rowHeight > room) break;
        height += rowHeight;
        startLine = previousLine;
        startRow = previousRow;
    }
    ScrollToRow(startLine, startRow);
}

// ---- geometry -----------------------------------------------------------------------------

QRect TextView::CaretRect(std::size_t position) const {
    // A rectangle 1 pixel wide at the caret's x in viewport coordinates, or an empty one when the
    // row is off screen. While composing, the caret sits inside the composed text, at
    // preeditCaret_ past the caret's column.
    const int line = store_.PieceAt(position);
    const auto layout = LayoutOf(line);
    int column = static_cast<int>(position - store_.PieceStart(line));
    if (!preedit_.isEmpty() && position == caret_) column += preeditCaret_;
    const int row = RowOf(*layout, column);
    const std::optional<qreal> top = TopOf(line, row);
    if (!top) return {};
    const QTextLine text = layout->lineAt(row);
    const qreal x = Margin() + text.cursorToX(column);
    return QRectF(x, *top, 1, text.height()).toAlignedRect();
}

// Points above the margin count as the top row. Lines are walked down from the top, and the first
// line whose bottom is below the point is taken; the last line, or the first reaching more than a
// row past the view's bottom, takes everything below.
std::size_t TextView::PositionAt(QPoint point) const {
    const qreal y = std::max<qreal>(point.y(), Margin());
    const qreal x = point.x() - Margin();
    qreal top = Margin() - LayoutOf(firstLine_)->lineAt(firstRow_).y();
    const int pieces = store_.Pieces();
    for (int line = firstLine_; line < pieces; ++line) {
        const auto layout = LayoutOf(line);
        const qreal height = layout->boundingRect().height();
        const bool last = line + 1 == pieces || top + height > viewport()->height() + RowHeight();
        if (y < top + height || last) {
            int row = layout->lineCount() - 1;
            // On the top line the rows above firstRow_ are not on screen and are skipped; the
            // first row whose bottom is below the point is taken, else the line's last row.
            for (int r = line == firstLine_ ? firstRow_ : 0; r < layout->lineCount(); ++r) {
                if (y < top + layout->lineAt(r).y() + layout->lineAt(r).height()) {
                    row = r;
                    break;
                }
            }
            const int column = layout->lineAt(row).xToCursor(x);
            // The text's size is returned only when the loop runs over no line at all.
            return store_.PieceStart(line) + static_cast<std::size_t>(column);
        }
        top += height;
    }
    return store_.Size();
}

// Gives the range of the screen row that holds the position, with its end capped at the line's
// end.
std::pair<std::size_t, std::size_t> TextView::RowAround(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t start = store_.PieceStart(line);
    const auto layout = LayoutOf(line);
    const int row = RowOf(*layout, static_cast<int>(position - start));
    const QTextLine text = layout->lineAt(row);
    std::size_t end = start + static_cast<std::size_t>(text.textStart() + text.textLength());
    end = std::min(end, store_.PieceEnd(line));
    // A wrapped row ends at the space it was broken at; its end is before that space.
    if (row + 1 < layout->lineCount() && end > start + static_cast<std::size_t>(text.textStart()) &&
        QChar(store_.At(end - 1)).isSpace()) {
        // Example: "hello world" wrapped after "hello " gives row 0 the columns 0 to 6; its end
        // becomes 5, so End stops before the space that the next row's start stands for.
        --end;
    }
    return {start + static_cast<std::size_t>(text.textStart()), end};
}

// ---- text and caret -----------------------------------------------------------------------

QString TextView::Text(std::size_t from, std::size_t to) const {
    // The end is capped at the text's size, and an empty or reversed range gives an empty string.
    to = std::min(to, store_.Size());
    if (from >= to) return {};
    QString text;
    text.reserve(static_cast<qsizetype>(to - from));
    store_.ForEachRun(from, to, [&](std::u16string_view run) { text += ToQString(run); });
    return text;
}

// Both ends are capped at the text's size. The grouping is reset, so the next typing starts a new
// undo entry, and wantedX_ is let go.
void TextView::SetSelection(std::size_t anchor, std::size_t caret) {
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    anchor_ = std::min(anchor, store_.Size());
    caret_ = std::min(caret, store_.Size());
    grouping_ = Grouping::None;
    wantedX_ = -1;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

// Without select the anchor follows the caret, which drops any selection; wantedX_ is left to the
// caller, so vertical moves can keep theirs.
void TextView::MoveCaret(std::size_t position, bool select) {
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = std::min(position, store_.Size());
    if (!select) anchor_ = caret_;
    grouping_ = Grouping::None;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

// Every caret or selection change ends here: repaint, the caretMoved signal, the input method and
// accessibility. Nothing at all happens when neither caret nor anchor moved.
void TextView::CaretChanged(std::size_t oldCaret, std::size_t oldAnchor) {
    if (oldCaret == caret_ && oldAnchor == anchor_) return;
    // The old caret's line showed the composed text; its layout is dropped so it is made again at
    // the new caret.
    if (!preedit_.isEmpty()) layouts_.erase(store_.PieceAt(oldCaret));
    RestartBlink();
    if (!viewport()->isVisible()) {
        // Nothing is on screen to repaint: the first paint lays out what it shows.
    } else if (oldCaret == oldAnchor && !HasSelection() && preedit_.isEmpty()) {
        // Only the caret moved: its old and new places are repainted.
        for (std::size_t position : {oldCaret, caret_}) {
            const QRect rect = CaretRect(std::min(position, store_.Size()));
            // The 1-pixel rectangle is widened by 4 pixels each side, so the whole drawn caret is
            // repainted.
            if (!rect.isEmpty()) viewport()->update(rect.adjusted(-4, 0, 4, 0));
        }
    } else {
        viewport()->update();
    }
    emit caretMoved();
    // With the focus the input method is asked to query the view again, since the caret, the
    // selection or the text around it may have changed.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (!QAccessible::isActive()) return;
    // As Qt's own text controls: a caret that moved is told, and a selection that is or was
    // there is told as well.
    if (oldCaret != caret_) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(caret_));
        QAccessible::updateAccessibility(&event);
    }
    if (HasSelection() || oldCaret != oldAnchor) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()),
                                            static_cast<int>(SelectionEnd()));
        event.setCursorPosition(static_cast<int>(caret_));
        QAccessible::updateAccessibility(&event);
    }
}

// Uses the layout's next cursor place, a grapheme boundary, within the line; at or past the line's
// end it steps one position, over the separator.
std::size_t TextView::NextCharacter(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t start = store_.PieceStart(line);
    if (position < store_.PieceEnd(line)) {
        const int column = static_cast<int>(position - start);
        return start + static_cast<std::size_t>(LayoutOf(line)->nextCursorPosition(column));
    }
    return std::min(position + 1, store_.Size());
}

// Within a line the layout's previous cursor place; at a line's start one step back over the
// separator, and 0 stays 0.
std::size_t TextView::PreviousCharacter(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t start = store_.PieceStart(line);
    if (position > start) {
        const int column = static_cast<int>(position - start);
        return start + static_cast<std::size_t>(LayoutOf(line)->previousCursorPosition(column));
    }
    return position == 0 ? 0 : position - 1;
}

// The layout's next word boundary within the line; from a line's end one step to the next line's
// start.
std::size_t TextView::NextWord(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t start = store_.PieceStart(line);
    if (position >= store_.PieceEnd(line)) return std::min(position + 1, store_.Size());
    const int column = static_cast<int>(position - start);
    return start + static_cast<std::size_t>(
                       LayoutOf(line)->nextCursorPosition(column, QTextLayout::SkipWords));
}

// The layout's previous word boundary within the line; at a line's start one step back to the end
// of the line before.
std::size_t TextView::PreviousWord(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t start = store_.PieceStart(line);
    if (position <= start) return position == 0 ? 0 : position - 1;
    const int column = static_cast<int>(position - start);
    return start + static_cast<std::size_t>(
                       LayoutOf(line)->previousCursorPosition(column, QTextLayout::SkipWords));
}

// Gives the word or gap around the position, found in the whole line. Example: in "foo bar",
// position 5 gives 4 to 7 and position 4, a word's start, gives the same; position 3, the end of
// "foo", steps back to 0 and gives 0 to 3.
std::pair<std::size_t, std::size_t> TextView::WordAround(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t start = store_.PieceStart(line);
    const QString text = ToQString(store_.PieceText(line));
    const auto column = static_cast<qsizetype>(position - start);
    if (text.isEmpty()) return {position, position};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(std::min(column, text.size()));
    qsizetype from =
        finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
            ? column
            : finder.toPreviousBoundary();
    if (from < 0) from = 0;
    finder.setPosition(from);
    qsizetype to = finder.toNextBoundary();
    if (to < 0) to = text.size();
    // When the item found from the start ends before the position, the range is taken again from
    // the position to the next boundary.
    if (to < column) {
        from = column;
        finder.setPosition(column);
        to = finder.toNextBoundary();
        if (to < 0) to = text.size();
    }
    return {start + static_cast<std::size_t>(from), start + static_cast<std::size_t>(to)};
}

// The range includes the separator after the line, except on the last line.
std::pair<std::size_t, std::size_t> TextView::LineAround(std::size_t position) const {
    const int line = store_.PieceAt(position);
    const std::size_t end = store_.PieceEnd(line);
    return {store_.PieceStart(line), line + 1 < store_.Pieces() ? end + 1 : end};
}

std::pair<std::size_t, std::size_t> TextView::UnitAround(std::size_t position) const {
    return dragUnit_ == Unit::Line ? LineAround(position) : WordAround(position);
}

// Steps the caret by screen rows and keeps its x. wantedX_ below zero means no x is held, and the
// caret's own x is taken; a run of Up or Down keeps it.
std::size_t TextView::VerticalMove(std::size_t position, int rows) {
    int line = store_.PieceAt(position);
    const auto layout = LayoutOf(line);
    const int column = static_cast<int>(position - store_.PieceStart(line));
    int row = RowOf(*layout, column);
    if (wantedX_ < 0) wantedX_ = layout->lineAt(row).cursorToX(column);
    bool moved = false;
    // One row per turn towards zero; the walk stops at the text's first or last row.
    for (; rows != 0; rows += rows > 0 ? -1 : 1) {
        if (!(rows > 0 ? NextRow(line, row) : PreviousRow(line, row))) break;
        moved = true;
    }
    // Down on the last row, as Up on the first, leaves the caret where it is.
    if (!moved) return position;
    const QTextLine target = LayoutOf(line)->lineAt(row);
    int targetColumn = target.xToCursor(wantedX_);
    // The end of a wrapped row is the start of the next one; stay on this row.
    if (row + 1 < LayoutOf(line)->lineCount() &&
        targetColumn >= target.textStart() + target.textLength()) {
        targetColumn =
            LayoutOf(line)->previousCursorPosition(target.textStart() + target.textLength());
    }
    return store_.PieceStart(line) + static_cast<std::size_t>(targetColumn);
}

// ---- editing ------------------------------------------------------------------------------

void TextView::ApplyEdit(std::size_t from, std::size_t to, std::u16string_view text,
                         Grouping grouping) {
    // Every edit the view makes goes through here: it records the undo entry or merges it into the
    // last one, empties the redo list, changes the store and puts the caret after the new text. An
    // empty replacement of an empty range does nothing.
    if (from == to && text.empty()) return;
    std::u16string removed = store_.Copy(from, to);
    bool merged = false;
    if (grouping != Grouping::None && grouping == grouping_ && !undo_.empty()) {
        Edit& top = undo_.back();
        // Typing merges when the new text goes on where the last entry's inserted text ended.
        // Example: "a" typed at 5 is an entry at 5; "b" at 6 fits 5 + 1 and joins it as "ab".
        if (grouping == Grouping::Typing && from == to && top.at + top.inserted.size() == from) {
            top.inserted += text;
            merged = true;
        } else if (grouping == Grouping::Erasing && text.empty() && top.inserted.empty()) {
            // Backspace removes just before the last removal, so its text goes in front and the
            // entry's start moves back; Delete removes at the same place, so its text goes after.
            // Example: removing 9 to 10 and then 8 to 9 gives one entry at 8 holding both
            // characters.
            if (to == top.at) {
                top.removed.insert(0, removed);
                top.at = from;
                merged = true;
            } else if (from == top.at) {
                top.removed += removed;
                merged = true;
            }
        }
    }
    // An entry keeps the caret and anchor from before the edit, for Undo to put back.
    if (!merged) undo_.push_back({from, std::move(removed), std::u16string(text), caret_, anchor_});
    redo_.clear();
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    // ownEdit_ tells TextChanged that this change is the view's own, so it keeps the history and
    // leaves the caret to the lines below.
    ownEdit_ = true;
    store_.Replace(from, to, text);
    ownEdit_ = false;
    caret_ = anchor_ = from + text.size();
    // The next edit of the same grouping may merge into this entry until the caret is moved.
    grouping_ = grouping;
    wantedX_ = -1;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

// Both ends are capped at the text's size and the start is kept at or before the end; the edit is
// never merged with another.
void TextView::ReplaceRange(std::size_t from, std::size_t to, const QString& text) {
    to = std::min(to, store_.Size());
    from = std::min(from, to);
    ApplyEdit(from, to, AsStoreText(text), Grouping::None);
}

// The store is changed directly, without ownEdit_, and the caret goes to the start.
void TextView::ResetText(const QString& text) {
    store_.Clear();
    store_.Insert(0, AsStoreText(text));
    SetCaret(0);
}

void TextView::Type(const QString& text, bool) {
    const std::u16string characters = AsStoreText(text);
    const bool breaks = characters.find(page::LineStore::kSeparator) != std::u16string::npos;
    // With a selection or a line break the edit is never merged into the entry before it.
    const Grouping grouping = HasSelection() || breaks ? Grouping::None : Grouping::Typing;
    ApplyEdit(SelectionStart(), SelectionEnd(), characters, grouping);
    // After typing over a selection the grouping becomes Typing too, so the characters typed next
    // merge into the entry that replaced the selection.
    if (!breaks && !HasSelection()) grouping_ = Grouping::Typing;
}

// A selection is removed whole. Otherwise a word is erased back to the previous word boundary, or
// one character is.
void TextView::EraseBackward(bool word) {
    if (HasSelection()) {
        ApplyEdit(SelectionStart(), SelectionEnd(), {}, Grouping::None);
        return;
    }
    if (caret_ == 0) return;
    std::size_t from = caret_ - 1;
    if (word) {
        from = PreviousWord(caret_);
    } else if (from > 0 && QChar::isLowSurrogate(store_.At(from)) &&
               QChar::isHighSurrogate(store_.At(from - 1))) {
        // Example: a character outside the Basic Multilingual Plane at 4 and 5, with the caret at
        // 6: the unit at 5 is a low surrogate after a high one, so both go.
        --from;
    }
    // Word erases stay separate entries; single-character erases merge as ApplyEdit allows.
    ApplyEdit(from, caret_, {}, word ? Grouping::None : Grouping::Erasing);
}

void TextView::EraseForward(bool word) {
    if (HasSelection()) {
        ApplyEdit(SelectionStart(), SelectionEnd(), {}, Grouping::None);
        return;
    }
    if (caret_ >= store_.Size()) return;
    // NextCharacter steps over a whole grapheme, or over the separator at a line's end.
    const std::size_t to = word ? NextWord(caret_) : NextCharacter(caret_);
    ApplyEdit(caret_, to, {}, word ? Grouping::None : Grouping::Erasing);
}

// The entry's inserted text is put back to what it removed, and the caret and anchor go back to
// where they were before the edit.
void TextView::Undo() {
    if (undo_.empty()) return;
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    if (Replay(edit, edit.inserted, edit.removed, edit.caretBefore, edit.anchorBefore)) {
        redo_.push_back(std::move(edit));
    }
}

// The removed text is replaced again by the inserted text, and the caret goes to the end of that
// text.
void TextView::Redo() {
    if (redo_.empty()) return;
    Edit edit = std::move(redo_.back());
    redo_.pop_back();
    const std::size_t after = edit.at + edit.inserted.size();
    if (Replay(edit, edit.removed, edit.inserted, after, after)) undo_.push_back(std::move(edit));
}

// The text at the entry's place is compared unit by unit with what the entry expects there. When
// they differ, the history no longer fits the text and both lists are emptied.
bool TextView::Replay(const Edit& edit, const std::u16string& present, const std::u16string& wanted,
                      std::size_t caret, std::size_t anchor) {
    bool stands = edit.at + present.size() <= store_.Size();
    for (std::size_t i = 0; stands && i < present.size(); ++i) {
        stands = store_.At(edit.at + i) == present[i];
    }
    if (!stands) {
        undo_.clear();
        redo_.clear();
        return false;
    }
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    ownEdit_ = true;
    store_.Replace(edit.at, edit.at + present.size(), wanted);
    ownEdit_ = false;
    caret_ = std::min(caret, store_.Size());
    anchor_ = std::min(anchor, store_.Size());
    grouping_ = Grouping::None;
    wantedX_ = -1;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
    return true;
}

// Runs a change with the history set aside, so any clearing during the change does not reach it.
// The history comes back only when the text's size is unchanged or the change added just one
// separator at the end.
void TextView::KeepHistoryThrough(const std::function<void()>& change) {
    const std::size_t size = store_.Size();
    const bool endsWithBreak = size > 0 && store_.At(size - 1) == page::LineStore::kSeparator;
    std::vector<Edit> undo = std::move(undo_);
    std::vector<Edit> redo = std::move(redo_);
    // The moved-from lists are cleared, so both are surely empty during the change.
    undo_.clear();
    redo_.clear();
    change();
    const bool breakAdded = !endsWithBreak && store_.Size() == size + 1 &&
                            store_.At(size) == page::LineStore::kSeparator;
    if (store_.Size() != size && !breakAdded) return;
    undo_ = std::move(undo);
    redo_ = std::move(redo);
    grouping_ = Grouping::None;
}

void TextView::Copy() {
    if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

// The selection goes to the clipboard first and is then removed as one undo entry.
void TextView::Cut() {
    if (!HasSelection()) return;
    Copy();
    ApplyEdit(SelectionStart(), SelectionEnd(), {}, Grouping::None);
}

// Line breaks in the clipboard text become separators; an empty clipboard changes nothing.
void TextView::Paste() {
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        ApplyEdit(SelectionStart(), SelectionEnd(), AsStoreText(text), Grouping::None);
}

void TextView::DeleteSelection() {
    if (HasSelection()) ApplyEdit(SelectionStart(), SelectionEnd(), {}, Grouping::None);
}

void TextView::SelectAll() {
    SetSelection(0, store_.Size());
    PutSelectionOnX();
}

// Only where the clipboard supports the Selection mode, the primary selection of X11 systems.
void TextView::PutSelectionOnX() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection()) {
        clipboard->setText(SelectedText(), QClipboard::Selection);
    }
}

// The menu belongs to the parent given; each entry's enabled state is taken when the menu is made.
QMenu* TextView::CreateStandardContextMenu(QWidget* parent) {
    // Qt's own entries, with the texts of its own text controls so that its translations apply.
    auto tr = [](const char* text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    // The key text follows a tab, so the menu shows it in its shortcut column; it is left out when
    // the application hides shortcuts in context menus.
    auto shortcut = [](QKeySequence::StandardKey key) {
        if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
            return QString();
        const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
        return keys.isEmpty() ? QString() : u'\t' + keys;
    };
    auto* menu = new QMenu(parent);
    QAction* action =
        menu->addAction(tr("&Undo") + shortcut(QKeySequence::Undo), this, &TextView::Undo);
    action->setEnabled(IsUndoAvailable());
    action->setObjectName(QStringLiteral("edit-undo"));
    action = menu->addAction(tr("&Redo") + shortcut(QKeySequence::Redo), this, &TextView::Redo);
    action->setEnabled(IsRedoAvailable());
    action->setObjectName(QStringLiteral("edit-redo"));
    menu->addSeparator();
    action = menu->addAction(tr("Cu&t") + shortcut(QKeySequence::Cut), this, &TextView::Cut);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-cut"));
    action = menu->addAction(tr("&Copy") + shortcut(QKeySequence::Copy), this, &TextView::Copy);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-copy"));
    action = menu->addAction(tr("&Paste") + shortcut(QKeySequence::Paste), this, &TextView::Paste);
    action->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    action->setObjectName(QStringLiteral("edit-paste"));
    action = menu->addAction(tr("Delete"), this, &TextView::DeleteSelection);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-delete"));
    menu->addSeparator();
    action = menu->addAction(tr("Select All") + shortcut(QKeySequence::SelectAll), this,
                             &TextView::SelectAll);
    action->setEnabled(store_.Size() > 0);
    action->setObjectName(QStringLiteral("select-all"));
    return menu;
}

// ---- the store's changes ------------------------------------------------------------------

void TextView::TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) {
    // A change that leaves the number of lines as it was keeps every other line's layout; one
    // that adds or takes a line break renumbers the lines after it.
    // Only a line that keeps its height is repainted alone.
    bool repaintAll = true;
    // The top row is worked out first, because TopAfterChange reads the first line's layout as it
    // was before the change.
    const int first = store_.PieceAt(at);
    const std::optional<std::size_t> top = TopAfterChange(at, removed, inserted);
    if (store_.Pieces() == piecesSeen_) {
        const int last = store_.PieceAt(at + inserted);
        qreal oldHeight = -1;
        // The old height is known only when the change stays within one line whose layout was
        // cached.
        if (auto found = layouts_.find(first); found != layouts_.end() && first == last) {
            oldHeight = found->second->boundingRect().height();
        }
        // The changed lines' layouts are dropped; LayoutOf then makes the first one again at once
        // to compare heights.
        for (int line = first; line <= last; ++line) layouts_.erase(line);
        repaintAll = oldHeight < 0 || LayoutOf(first)->boundingRect().height() != oldHeight;
    } else {
        // The lines before the change and after it keep their layouts, the latter under their
        // new numbers, so that the lines put around a long body and taken away again, as a
        // save does, lay out nothing anew.
        const int added = store_.Pieces() - piecesSeen_;
        const int lastBefore = store_.PieceAt(at + inserted) - added;
        std::unordered_map<int, std::shared_ptr<QTextLayout>> kept;
        for (auto& [line, layout] : layouts_) {
            if (line < first) kept.emplace(line, std::move(layout));
            if (line > lastBefore) kept.emplace(line + added, std::move(layout));
        }
        layouts_.swap(kept);
    }
    if (top) {
        // The top is kept at the same text, placed again in the new layouts.
        firstLine_ = store_.PieceAt(*top);
        firstRow_ =
            RowOf(*LayoutOf(firstLine_), static_cast<int>(*top - store_.PieceStart(firstLine_)));
    }
    piecesSeen_ = store_.Pieces();
    reportedSize_ = store_.Size();
    if (!ownEdit_) {
        // A change from outside empties the history, and the caret and anchor move with the text.
        // Example: at 10, 3 removed and 5 inserted: 20 becomes 22, 11 inside the removed range
        // becomes 10, and 5 stays.
        undo_.clear();
        redo_.clear();
        auto adjust = [&](std::size_t position) {
            if (position >= at + removed) return position - removed + inserted;
            return std::min(position, at);
        };
        const std::size_t oldCaret = caret_;
        const std::size_t oldAnchor = anchor_;
        caret_ = adjust(caret_);
        anchor_ = adjust(anchor_);
        if (oldCaret != caret_ || oldAnchor != anchor_) CaretChanged(oldCaret, oldAnchor);
    }
    // Keeps the top within the lines left after lines were removed.
    firstLine_ = std::min(firstLine_, store_.Pieces() - 1);
    UpdateScrollRange();
    if (repaintAll) {
        viewport()->update();
    } else {
        UpdateLine(first);
    }
    if (QAccessible::isActive()) {
        // The inserted text is read back from the store after the change, capped at
        // kToldCharacters.
        ReportChange(this, at, removed, Text(at, at + std::min(inserted, kToldCharacters)));
    }
    emit textChanged();
}

// Returns the new text position of the top row when the change reaches it, or nothing when the top
// keeps its line and row.
std::optional<std::size_t> TextView::TopAfterChange(std::size_t at, std::size_t removed,
                                                    std::size_t inserted) {
    const int first = store_.PieceAt(at);
    if (firstLine_ < first) return std::nullopt;
    const int added = store_.Pieces() - piecesSeen_;
    const int lastBefore = store_.PieceAt(at + inserted) - added;
    // Here firstLine_ itself is changed, to the same line under its new number.
    if (firstLine_ > lastBefore) {
        // A line after the change: the same line and row under its new number.
        firstLine_ += added;
        return std::nullopt;
    }
    // A top line inside the changed lines, past the first, moves to the end of the inserted text.
    if (firstLine_ > first) return std::min(at + inserted, store_.Size());
    // The top row's start, in the text before the change, from the line's old layout.
    std::size_t top = store_.PieceStart(first);
    // Where the old layout is not cached, or holds too few rows, the top row's start is taken as
    // the line's start.
    if (auto found = layouts_.find(first);
        found != layouts_.end() && firstRow_ < found->second->lineCount()) {
        top += static_cast<std::size_t>(found->second->lineAt(firstRow_).textStart());
    }
    // The top row's start moves with the text as the caret does: after the removed range it shifts
    // by the change in size, and inside it, it goes to the change's start.
    if (top >= at + removed) return std::min(top - removed + inserted, store_.Size());
    return std::min(top, at);
}

// The whole text was replaced: every layout and all history are dropped, and the caret and the top
// go to the start.
void TextView::TextReplaced() {
    ForgetLayouts();
    piecesSeen_ = store_.Pieces();
    const std::size_t oldSize = reportedSize_;
    reportedSize_ = store_.Size();
    undo_.clear();
    redo_.clear();
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = anchor_ = 0;
    firstLine_ = firstRow_ = 0;
    UpdateScrollRange();
    viewport()->update();
    if (oldCaret != 0 || oldAnchor != 0) CaretChanged(oldCaret, oldAnchor);
    // Told as the removal of the old text's length and the insertion of the new text's first
    // characters.
    if (QAccessible::isActive()) ReportChange(this, 0, oldSize, Text(0, kToldCharacters));
    emit textChanged();
}

// ---- events -------------------------------------------------------------------------------

bool TextView::event(QEvent* event) {
    // Accepting a ShortcutOverride makes Qt deliver the key as a key press to the view instead of
    // firing an application shortcut.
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
        // Printable text without Ctrl or Meta is kept for typing too, unless TypesWithAlt holds
        // for the key.
        if (!text.isEmpty() && text.front().isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && !TypesWithAlt(*key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Each entry pairs a moving key with its selecting key; the first entry that either matches wins.
// Keys that match none return false for HandleEditing to try.
bool TextView::HandleMovement(QKeyEvent* event) {
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int kind;
    };
    enum {
        kNext,
        kPrevious,
        kNextWord,
        kPreviousWord,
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
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, kNext},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, kPrevious},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, kNextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, kPreviousWord},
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
        const bool vertical = move.kind == kDown || move.kind == kUp || move.kind == kPageDown ||
                              move.kind == kPageUp;
        // Only vertical moves keep wantedX_, so Up and Down after any other move measure from the
        // caret's new x.
        if (!vertical) wantedX_ = -1;
        std::size_t to = caret_;
        switch (move.kind) {
            case kNext:
                // A plain arrow over a selection only collapses it, to its end or its start.
                to = HasSelection() && !select ? SelectionEnd() : NextCharacter(caret_);
                break;
            case kPrevious:
                to = HasSelection() && !select ? SelectionStart() : PreviousCharacter(caret_);
                break;
            case kNextWord:
                to = NextWord(caret_);
                break;
            case kPreviousWord:
                to = PreviousWord(caret_);
                break;
            case kDown:
                to = VerticalMove(caret_, 1);
                break;
            case kUp:
                to = VerticalMove(caret_, -1);
                break;
            case kPageDown:
            case kPageUp: {
                // The view scrolls a page first, and the caret then moves as many rows under its
                // held x, which is put back after the scroll.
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
        // wantedX_ is held across MoveCaret and put back only for vertical moves.
        const qreal x = wantedX_;
        MoveCaret(to, select);
        if (vertical) wantedX_ = x;
        if (select) PutSelectionOnX();
        return true;
    }
    return false;
}

// The first key that matches acts and true is returned. Backspace counts only with Shift or the
// keypad flag; other keys return false.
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
        // A line break goes through Type, so it never merges with the typing before it.
        Type(QString(QChar(page::LineStore::kSeparator)), false);
    } else {
        return false;
    }
    return true;
}

void TextView::keyPressEvent(QKeyEvent* event) {
    // A key for TypesWithAlt is ignored, so Qt passes it on to the parent widget.
    if (TypesWithAlt(*event)) {
        event->ignore();
        return;
    }
    // Movement keys are tried before editing keys, and typing comes only when neither matched.
    if (HandleMovement(event) || HandleEditing(event)) {
        event->accept();
        return;
    }
    if (TypesText(*event)) {
        Type(event->text(), false);
        event->accept();
        return;
    }
    event->ignore();
}

// Lines are drawn from the top one down until one starts below the view; a line is drawn only when
// it meets the rectangle to repaint. Without focus but in the active window the colours are still
// the active ones.
void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : hasFocus()       ? QPalette::Active
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const QRectF clip = event->rect();
    // The selection is shown only while the view has the focus.
    const bool showSelection = HasSelection() && hasFocus();
    qreal top = Margin() - LayoutOf(firstLine_)->lineAt(firstRow_).y();
    const int caretLine = store_.PieceAt(caret_);
    for (int line = firstLine_; line < store_.Pieces() && top < viewport()->height(); ++line) {
        const auto layout = LayoutOf(line);
        const qreal height = layout->boundingRect().height();
        if (top + height >= clip.top() && top <= clip.bottom()) {
            QList<QTextLayout::FormatRange> selections;
            const std::size_t start = store_.PieceStart(line);
            const std::size_t end = store_.PieceEnd(line);
            // The test uses the line's end inclusively, so a selection that starts at the
            // separator still shows on this line.
            if (showSelection && SelectionStart() <= end && SelectionEnd() > start) {
                const std::size_t from = std::max(SelectionStart(), start);
                // A selected separator shows as a selected character's width after the text.
                const std::size_t to = std::min(SelectionEnd(), end + 1);
                QTextCharFormat format;
                format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
                format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
                if (to > end) format.setProperty(QTextFormat::FullWidthSelection, false);
                selections.append(
                    {static_cast<int>(from - start), static_cast<int>(to - from), format});
            }
            const QPointF origin(Margin(), top);
            layout->draw(&painter, origin, selections, clip);
            // The caret is drawn in its blink's on phase, and always while text is being composed.
            if (line == caretLine && hasFocus() && (caretShown_ || !preedit_.isEmpty())) {
                int column = static_cast<int>(caret_ - start);
                if (!preedit_.isEmpty()) column += preeditCaret_;
                layout->drawCursor(&painter, origin, column, 1);
            }
            // While a drag is over the view, a second caret marks where a drop would go.
            if (dropCaret_ && store_.PieceAt(*dropCaret_) == line) {
                layout->drawCursor(&painter, origin, static_cast<int>(*dropCaret_ - start), 1);
            }
        }
        top += height;
    }
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new width rewraps every line, so all layouts and the scroll range are made again.
    ForgetLayouts();
    UpdateScrollRange();
}

void TextView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // A view hidden at its last layout change has no range yet; it takes one at its shown size.
    if (!scrollRangeKnown_) UpdateScrollRange();
}

void TextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == blink_.timerId()) {
        // Each tick flips the caret and repaints only its rectangle, widened by 2 pixels each
        // side.
        caretShown_ = !caretShown_;
        const QRect rect = CaretRect(caret_);
        if (!rect.isEmpty()) viewport()->update(rect.adjusted(-2, 0, 2, 0));
    } else if (event->timerId() == dragScroll_.timerId()) {
        // While the pointer is above or below the view, each tick scrolls one row and extends the
        // selection; once back inside, the timer stops.
        if (dragPoint_.y() < 0) {
            ScrollRows(-1);
        } else if (dragPoint_.y() > viewport()->height()) {
            ScrollRows(1);
        } else {
            dragScroll_.stop();
        }
        DragSelect(dragPoint_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// The caret is shown at once after each move and blinks at half the platform's flash time; without
// the focus, or with a flash time of 0, it does not blink.
void TextView::RestartBlink() {
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

// The caret is hidden while the view has no focus.
void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretShown_ = false;
    viewport()->update();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Font and style changes change text metrics, so layouts and range are made again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        ForgetLayouts();
        UpdateScrollRange();
    }
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ActivationChange) {
        // These change the colours paintEvent picks, so everything is repainted.
        viewport()->update();
    }
}

// A point at the selection's end is outside it.
bool TextView::IsInSelection(QPoint point) const {
    if (!HasSelection()) return false;
    const std::size_t position = PositionAt(point);
    return position >= SelectionStart() && position < SelectionEnd();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A third click counts when it comes within the double-click interval of the double click
        // and within the drag distance of its place.
        const bool tripleClick =
            sinceDoubleClick_.isValid() &&
            !sinceDoubleClick_.hasExpired(QApplication::doubleClickInterval()) &&
            (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
        // The timer is cleared at once, so a fourth click starts anew.
        sinceDoubleClick_.invalidate();
        if (tripleClick && !(event->modifiers() & Qt::ShiftModifier)) {
            selecting_ = true;
            dragUnit_ = Unit::Line;
            unitAnchor_ = LineAround(PositionAt(point));
            SetSelection(unitAnchor_.first, unitAnchor_.second);
            return;
        }
        // A press inside the selection may start a drag; the caret stays until the release or the
        // drag decides.
        if (IsInSelection(point) && !(event->modifiers() & Qt::ShiftModifier)) {
            maybeDrag_ = true;
            pressPoint_ = point;
            return;
        }
        selecting_ = true;
        dragUnit_ = Unit::Character;
        wantedX_ = -1;
        // Shift extends the selection from the anchor; a plain press puts the caret and the anchor
        // at the point.
        MoveCaret(PositionAt(point), (event->modifiers() & Qt::ShiftModifier) != 0);
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // The middle button pastes the primary selection at the point, and only where the platform
        // has one.
        if (!clipboard->supportsSelection()) return;
        const QString text = clipboard->text(QClipboard::Selection);
        SetCaret(PositionAt(point));
        if (!text.isEmpty()) ApplyEdit(caret_, caret_, AsStoreText(text), Grouping::None);
    }
}

// With word or line units the anchor goes to the far end of the unit first clicked, and the caret
// to the edge of the unit under the point. Example: a double click on "bar" at 4 to 7, dragged
// into "foo" at 0 to 3, gives anchor 7 and caret 0.
void TextView::DragSelect(QPoint point) {
    std::size_t position = PositionAt(point);
    if (dragUnit_ != Unit::Character) {
        const auto unit = UnitAround(position);
        if (position < unitAnchor_.first) {
            anchor_ = unitAnchor_.second;
            position = unit.first;
        } else {
            anchor_ = unitAnchor_.first;
            // Forwards, the caret is never put before the end of the first unit.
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
        const std::size_t start = SelectionStart();
        const std::size_t end = SelectionEnd();
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // A move to another program takes the text away from here.
        if (action == Qt::MoveAction && drag->target() != viewport()) {
            ApplyEdit(start, end, {}, Grouping::None);
        }
        return;
    }
    // Selecting goes on only after a press began it and while the left button is held.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
    dragPoint_ = point;
    if (point.y() < 0 || point.y() > viewport()->height()) {
        // Pointer outside the view above or below: the timer scrolls every 50 ms.
        if (!dragScroll_.isActive()) dragScroll_.start(50, this);
    } else {
        dragScroll_.stop();
    }
    DragSelect(point);
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragScroll_.stop();
    if (maybeDrag_) {
        maybeDrag_ = false;
        // A click inside a selection with no drag places the caret there.
        SetCaret(PositionAt(event->position().toPoint()));
    }
    // A mouse selection goes to the primary selection when the button is released.
    if (selecting_) PutSelectionOnX();
    selecting_ = false;
    dragUnit_ = Unit::Character;
}

// Selects the word or gap under the point and sets the drag to extend by words from it.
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
    // Wheel turns with Ctrl or Shift are left to the parent.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        event->ignore();
        return;
    }
    wheelRemainder_ += event->angleDelta().y();
    // A notch is 120 units; smaller deltas from fine wheels add up in wheelRemainder_. Example:
    // three deltas of 40 give one step on the third, and 120 upwards scrolls up by the platform's
    // lines per step.
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) ScrollRows(-steps * QApplication::wheelScrollLines());
    event->accept();
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = CreateStandardContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu deletes itself on closing.
    menu->popup(event->globalPos());
}

void TextView::inputMethodEvent(QInputMethodEvent* event) {
    const std::size_t line = static_cast<std::size_t>(store_.PieceAt(caret_));
    // The caret's line shows the composition, so its layout is dropped before and after the
    // change; the caret may end on another line.
    layouts_.erase(static_cast<int>(line));
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        std::size_t from = SelectionStart();
        std::size_t to = SelectionEnd();
        // The replacement range is counted from the caret. Example: caret at 20, replacement start
        // -2 and length 2 replace 18 to 20 with the committed text.
        if (event->replacementLength() > 0) {
            const auto start = static_cast<long long>(caret_) + event->replacementStart();
            from = static_cast<std::size_t>(std::max<long long>(0, start));
            to = std::min(store_.Size(),
                          from + static_cast<std::size_t>(event->replacementLength()));
        }
        // Committed text merges in the undo history like typing.
        ApplyEdit(from, to, AsStoreText(event->commitString()), Grouping::Typing);
    }
    preedit_ = event->preeditString();
    preeditAttributes_ = event->attributes();
    // The caret within the composition defaults to its end; a Cursor attribute sets it.
    preeditCaret_ = static_cast<int>(preedit_.size());
    for (const QInputMethodEvent::Attribute& a : preeditAttributes_) {
        if (a.type == QInputMethodEvent::Cursor) preeditCaret_ = a.start;
        // With no composition, a Selection attribute sets the view's selection.
        if (a.type == QInputMethodEvent::Selection && preedit_.isEmpty()) {
            // Counted from the caret's line, as the surrounding text the method was given.
            const auto start = static_cast<long long>(store_.PieceStart(store_.PieceAt(caret_)));
            const auto clamped = [&](long long column) {
                return static_cast<std::size_t>(std::clamp<long long>(
                    start + column, 0, static_cast<long long>(store_.Size())));
            };
            SetSelection(clamped(a.start), clamped(static_cast<long long>(a.start) + a.length));
        }
    }
    layouts_.erase(store_.PieceAt(caret_));
    viewport()->update();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method is given the caret's line as surrounding text, so positions are counted
    // from that line's start and the anchor is capped to it.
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
            return static_cast<int>(std::clamp(anchor_, start, store_.PieceEnd(line)) - start);
        case Qt::ImSurroundingText:
            return ToQString(store_.PieceText(line));
        case Qt::ImCurrentSelection:
            return SelectedText();
        case Qt::ImAbsolutePosition:
            // The absolute position is the caret's place in the whole text.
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
    // Only drags carrying text are accepted.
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
    // The drop caret follows the pointer and is drawn by paintEvent.
    dropCaret_ = PositionAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextView::dropEvent(QDropEvent* event) {
    dropCaret_.reset();
    viewport()->update();
    if (!event->mimeData()->hasText()) return;
    std::size_t at = PositionAt(event->position().toPoint());
    const std::u16string text = AsStoreText(event->mimeData()->text());
    const bool fromHere = event->source() == this;
    // A drop into its own selection changes nothing; a copy action is set so the dragging side
    // keeps the text.
    if (fromHere && at >= SelectionStart() && at <= SelectionEnd()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    if (fromHere && event->dropAction() == Qt::MoveAction) {
        const std::size_t start = SelectionStart();
        const std::size_t end = SelectionEnd();
        ApplyEdit(start, end, {}, Grouping::None);
        // The insertion point is shifted back by the removed length when it lay after the
        // selection. Example: selection 2 to 5 dropped at 10 lands at 7.
        if (at > end) at -= end - start;
    }
    SetCaret(at);
    ApplyEdit(at, at, text, Grouping::None);
    // The dropped text is selected.
    SetSelection(at, at + text.size());
    // The move is done here; the drag's source must not take the text away again.
    if (fromHere) event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace platform
