// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/text_view.h"

#include <QAccessible>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

#include "platform/text/store_text.h"

namespace platform {
namespace {

// The accessibility events Qt's own text controls send for a change: the removed text is not
// known any more, and is told as spaces of its length. A screen reader reads no more than a
// line or so of a change, so a large one (an open, a new page, a paste of a book) is told by
// its first characters, not carried whole over the accessibility bus.
constexpr std::size_t kToldCharacters = 4096;

// An event is sent only while an accessibility client is active. The change must already be in the
// store, since `inserted` is read from it.
void ReportChange(QObject* view, std::size_t at, std::size_t removed, const QString& inserted) {
    if (!QAccessible::isActive()) return;
    const int position = static_cast<int>(at);
    // The removed text is told as spaces, capped at kToldCharacters.
    const QString old(static_cast<qsizetype>(std::min(removed, kToldCharacters)), u' ');
    // A replacement is one update event, and a pure removal or a pure insertion is its own event.
    // When nothing changed, no event is sent.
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

}  // namespace

// A CR LF pair gives one separator. A lone CR, an LF, a paragraph separator or a line separator
// each give one. Example: "a\r\nb\rc" becomes a, separator, b, separator, c.
std::u16string AsStoreText(const QString& text) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            // The LF after a CR is skipped so that the pair yields a single separator.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            out += page::LineStore::kSeparator;
        } else if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            out += page::LineStore::kSeparator;
        } else if (c != u'\0') {
            out += c;
        }
    }
    return out;
}

TextView::TextView(page::LineStore& store, QWidget* parent)
    : QAbstractScrollArea(parent),
      store_(store),
      history_(store),
      layouts_(store),
      linesSeen_(store.Pieces()),
      reportedSize_(store.Size()) {
    // DetachStore undoes this, and the destructor calls it.
    store_.AddObserver(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The scroll bar counts rows, so one step scrolls one row.
    verticalScrollBar()->setSingleStep(1);
    // The geometry is set before the scroll range, which depends on it.
    UpdateGeometry();
    UpdateScrollRange();
}

TextView::~TextView() {
    DetachStore();
}

void TextView::DetachStore() {
    // attached_ makes a second call, or the destructor after one, do nothing.
    if (attached_) store_.RemoveObserver(this);
    attached_ = false;
}

QString TextView::Text(std::size_t from, std::size_t to) const {
    // `to` is clamped to the text's size, and an empty or reversed range gives an empty string.
    to = std::min(to, store_.Size());
    if (from >= to) return {};
    QString text;
    text.reserve(static_cast<qsizetype>(to - from));
    store_.ForEachRun(from, to, [&](std::u16string_view run) { text += ToQString(run); });
    return text;
}

// ---- the store's changes ------------------------------------------------------------------

void TextView::TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) {
    // Positions after the change move with the text; those in what went, to where it was.
    auto carried = [&](std::size_t position) {
        // Example with at 10, removed 3, inserted 5: position 20 becomes 22 and position 13
        // becomes 15, while 11 falls in the removed text and becomes 10.
        if (position >= at + removed) return position - removed + inserted;
        return std::min(position, at);
    };
    // These are read before layouts_ learns of the change: the first changed line, whether the
    // line count is what the view last saw, and that line's cached rows.
    const int first = store_.PieceAt(at);
    const bool sameLines = store_.Pieces() == linesSeen_;
    const std::optional<int> rowsBefore = layouts_.CachedRows(first);
    // A change of the program's own ends what the user was composing.
    if (!history_.Recording() && !preedit_.isEmpty()) SetPreedit({}, {});
    // layouts_ gets the line count as it was before the change, and linesSeen_ is updated only
    // afterwards.
    layouts_.TextChanged(at, removed, inserted, linesSeen_);
    linesSeen_ = store_.Pieces();
    reportedSize_ = store_.Size();
    // The top is carried by its start position, clamped to the new size, and then placed anew on
    // the rewrapped rows.
    SetTop(PlaceOf(std::min(carried(topPosition_), store_.Size())));
    // The caret, anchor and unit anchor are carried here only when the history is not recording.
    if (!history_.Recording()) {
        const std::size_t oldCaret = caret_;
        const std::size_t oldAnchor = anchor_;
        caret_ = carried(caret_);
        anchor_ = carried(anchor_);
        unitAnchor_ = {carried(unitAnchor_.first), carried(unitAnchor_.second)};
        if (oldCaret != caret_ || oldAnchor != anchor_) CaretChanged(oldCaret, oldAnchor);
    }
    dropCaret_.reset();
    UpdateScrollRange();
    // Only a line that keeps its rows is repainted alone.
    if (sameLines && rowsBefore && store_.PieceAt(at + inserted) == first &&
        layouts_.Parts(first) == 1 && layouts_.Rows(first, 0) == *rowsBefore) {
        UpdateLine(first);
    } else {
        viewport()->update();
    }
    if (QAccessible::isActive()) {
        // Only the first kToldCharacters of the inserted text are read out of the store.
        ReportChange(this, at, removed, Text(at, at + std::min(inserted, kToldCharacters)));
    }
    emit textChanged();
}

void TextView::TextReplaced() {
    // The whole text is new: the layouts, the preedit, the drop caret and the selection are reset,
    // and the top goes to the start.
    layouts_.TextReplaced();
    linesSeen_ = store_.Pieces();
    // The old size is kept so that the report can tell the whole old text as removed.
    const std::size_t oldSize = reportedSize_;
    reportedSize_ = store_.Size();
    preedit_.clear();
    preeditAttributes_.clear();
    dropCaret_.reset();
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = anchor_ = 0;
    SetTop({});
    UpdateScrollRange();
    viewport()->update();
    // CaretChanged is called only after the caret and top are settled, and only if the caret or
    // anchor moved.
    if (oldCaret != 0 || oldAnchor != 0) CaretChanged(oldCaret, oldAnchor);
    if (QAccessible::isActive()) ReportChange(this, 0, oldSize, Text(0, kToldCharacters));
    emit textChanged();
}

// ---- painting and the box's own events ---------------------------------------------------

void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // A window with focus or an active window paints as Active, and a disabled box paints as
    // Disabled.
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : hasFocus()       ? QPalette::Active
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const QRectF clip = event->rect();
    const bool showSelection = HasSelection() && hasFocus();
    const int caretLine = store_.PieceAt(caret_);
    const int height = viewport()->height();
    int line = top_.line;
    int part = top_.part;
    // The first part starts above the margin by the offset of the top row in its layout, so the
    // part's rows above the top are cut off.
    qreal top = Margin() - RowAt(top_).layout->lineAt(top_.row).y();
    while (top < height) {
        const std::shared_ptr<const QTextLayout> layout = layouts_.Layout(line, part);
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        const qreal partHeight = last.y() + last.height();
        const std::size_t lineStart = store_.PieceStart(line);
        const std::size_t start = lineStart + layouts_.PartStart(line, part);
        const std::size_t end = lineStart + layouts_.PartEnd(line, part);
        const bool lastPart = part + 1 == layouts_.Parts(line);
        // Parts outside the clip are not drawn, but their heights still advance `top`.
        if (top + partHeight >= clip.top() && top <= clip.bottom()) {
            QList<QTextLayout::FormatRange> selections;
            // The selection overlaps this part. The `<= end` also catches a selection that starts
            // at the line's separator.
            if (showSelection && SelectionStart() <= end && SelectionEnd() > start) {
                const std::size_t from = std::max(SelectionStart(), start);
                // A selected separator shows as a selected character's width after the text.
                const std::size_t to = std::min(SelectionEnd(), lastPart ? end + 1 : end);
                QTextCharFormat format;
                format.setBackground(palette().brush(QPalette::Active, QPalette::Highlight));
                format.setForeground(palette().brush(QPalette::Active, QPalette::HighlightedText));
                // When the separator is selected, full-width selection is turned off so the
                // highlight ends one character's width after the text.
                if (to > end) format.setProperty(QTextFormat::FullWidthSelection, false);
                const int column = layouts_.LayoutColumn(line, part, from - lineStart);
                // The range is one column longer when it covers the separator.
                selections.append({column,
                                   layouts_.LayoutColumn(line, part, to - lineStart) - column +
                                       static_cast<int>(to > end),
                                   format});
            }
            const QPointF origin(Margin(), top);
            layout->draw(&painter, origin, selections, clip);
            // The caret is drawn while blinking on, or always while composing, and is placed after
            // the preedit's own caret column.
            if (line == caretLine && hasFocus() && (caretShown_ || !preedit_.isEmpty()) &&
                layouts_.PartAt(line, caret_ - lineStart) == part) {
                int column = layouts_.LayoutColumn(line, part, caret_ - lineStart);
                if (!preedit_.isEmpty()) column += preeditCaret_;
                layout->drawCursor(&painter, origin, column, 1);
            }
            if (dropCaret_ && store_.PieceAt(*dropCaret_) == line &&
                layouts_.PartAt(line, *dropCaret_ - lineStart) == part) {
                layout->drawCursor(&painter, origin,
                                   layouts_.LayoutColumn(line, part, *dropCaret_ - lineStart), 1);
            }
        }
        top += partHeight;
        if (!lastPart) {
            ++part;
        } else if (line + 1 < store_.Pieces()) {
            ++line;
            part = 0;
        } else {
            break;
        }
    }
    const int rows = RowsInView();
    // Layouts are kept for lines from two view heights of rows above the top to two below the last
    // painted line.
    layouts_.Trim(top_.line - 2 * rows, line + 2 * rows);
    // Painting lays out lines whose rows were only estimated so far: the scroll bar follows.
    ScheduleScrollBarSync();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateGeometry();
    // After a rewrap, the top is placed anew from its start position.
    SetTop(PlaceOf(topPosition_));
    UpdateScrollRange();
}

void TextView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // A view hidden while its range was due computes it when first shown.
    if (!scrollRangeKnown_) UpdateScrollRange();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // A new font or style changes the wrapping, so the geometry, top and range are worked out
    // again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        UpdateGeometry();
        SetTop(PlaceOf(topPosition_));
        UpdateScrollRange();
        viewport()->update();
    }
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

// ---- the view's own check ---------------------------------------------------------------

std::vector<std::string> TextView::CheckInvariants() const {
    std::vector<std::string> faults;
    auto fail = [&](const std::string& what) { faults.push_back(what); };
    const std::size_t size = store_.Size();
    // The check works on the text of the line that holds the position, so the boundary is tested
    // within that line.
    auto onGraphemeBoundary = [&](std::size_t position) {
        const int line = store_.PieceAt(position);
        const std::size_t start = store_.PieceStart(line);
        const QString text = Text(start, store_.PieceEnd(line));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(static_cast<qsizetype>(position - start));
        return finder.isAtBoundary();
    };
    // The checks below look positions up in the store, so a position beyond the text ends the
    // check here.
    if (caret_ > size || anchor_ > size) {
        fail("caret or anchor beyond the text");
        return faults;
    }
    if (!onGraphemeBoundary(caret_)) fail("caret inside a grapheme");
    if (!onGraphemeBoundary(anchor_)) fail("anchor inside a grapheme");
    auto exists = [&](const RowPlace& place) {
        return place.line >= 0 && place.line < store_.Pieces() && place.part >= 0 &&
               place.part < layouts_.Parts(place.line) && place.row >= 0 &&
               place.row < layouts_.Rows(place.line, place.part);
    };
    // The later checks use top_ as a place, so a top that does not exist ends the check here.
    if (!exists(top_)) {
        fail("the view's top row is not in the text");
        return faults;
    }
    if (topPosition_ != RowStart(top_)) fail("the view's top position is not its row's start");
    if (scrollRangeKnown_) {
        if (!exists(lastStart_)) {
            fail("the scroll range's last start is not in the text");
            return faults;
        }
        if (top_ > lastStart_) fail("the view starts after the scroll range's last start");
        // The last start as it is now: from the text's last row up, all that fills the view.
        RowPlace place = LastRow();
        RowPlace last = place;
        qreal height = 0;
        do {
            height += HeightOf(place);
            if (height > viewport()->height() - 2 * Margin()) break;
            last = place;
        } while (PreviousRow(place));
        if (last != lastStart_) fail("the scroll range's last start is out of date");
        const QScrollBar* bar = verticalScrollBar();
        // While a sync is pending, the scroll bar may lag, so its range and value are not checked.
        if (!scrollBarSyncPending_ && bar->maximum() != layouts_.IndexOf(lastStart_)) {
            fail("the scroll bar's range is not the rows'");
        }
        // While the user holds the slider, its value leads the view.
        if (!scrollBarSyncPending_ && !bar->isSliderDown() &&
            bar->value() != layouts_.IndexOf(top_)) {
            fail("the scroll bar is not where the view is");
        }
    }
    layouts_.Check(faults);
    if (!preedit_.isEmpty()) {
        const int line = store_.PieceAt(caret_);
        const std::size_t column = caret_ - store_.PieceStart(line);
        if (!layouts_.ShowsPreedit(line, layouts_.PartAt(line, column))) {
            fail("the preedit is not shown at the caret");
        }
    }
    if (!history_.NextUndoStands()) fail("the next undo does not find its text");
    if (!history_.NextRedoStands()) fail("the next redo does not find its text");
    // The caret geometry is checked only when the view is visible and not composing, and only for
    // a caret row that lies wholly in view.
    if (isVisible() && preedit_.isEmpty()) {
        const RowPlace place = PlaceOf(caret_);
        const std::optional<qreal> top = TopOf(place);
        const Row row = RowAt(place);
        const QTextLine text = row.layout->lineAt(row.index);
        if (top && *top + text.height() <= viewport()->height()) {
            const QRect rect = CaretRect(caret_);
            if (rect.top() < 0 || rect.bottom() >= viewport()->height()) {
                fail("the caret's rectangle is outside the view");
            }
            if (text.naturalTextWidth() <= layouts_.Width() &&
                (rect.left() < 0 || rect.left() > viewport()->width())) {
                fail("the caret's rectangle is beside the view");
            }
            // Clicking the caret's center must give back a position with the same caret rectangle.
            const std::size_t hit = PositionAt(rect.center());
            if (CaretRect(hit) != rect) {
                fail("a click on the caret puts it at " + std::to_string(hit) + ", not at " +
                     std::to_string(caret_));
            }
        }
    }
    return faults;
}

}  // namespace platform
