// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/line_layouts.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>

#include "platform/text/line_cuts.h"
#include "platform/text/store_text.h"

namespace platform {
namespace {

// Beyond this many laid-out parts, Trim lets go of those out of view; a view shows a few dozen.
constexpr std::size_t kCachedLayouts = 4096;

}  // namespace

LineLayouts::LineLayouts(const page::LineStore& store) : store_(store) {
    // Before SetGeometry, width and character width are both 1, so each line is estimated at one
    // row per character.
    ResetTally();
}

void LineLayouts::SetGeometry(qreal width, const QFont& font, QPaintDevice* device) {
    // Width is floored at 1, so EstimateRows never divides by zero or a negative width.
    width = std::max<qreal>(1, width);
    if (width == width_ && font == font_ && device == device_) return;
    width_ = width;
    font_ = font;
    device_ = device;
    // Estimates use the average character width: 300 characters at 8 px in 640 px give ceil(3.75)
    // = 4 rows.
    charWidth_ = std::max<qreal>(1, QFontMetricsF(font, device).averageCharWidth());
    // Layouts depend on width, font and device, so all of them are dropped. Cuts depend on the
    // text alone and stay, with only their row estimates redone.
    lines_.clear();
    cachedLayouts_ = 0;
    for (auto& [line, cut] : cuts_) {
        for (std::size_t part = 0; part < cut.starts.size(); ++part) {
            cut.rows[part] = EstimateRows(PartEnd(line, static_cast<int>(part)) - cut.starts[part]);
        }
    }
    ResetTally();
}

void LineLayouts::ResetTally() {
    tally_.Assign(store_.Pieces(), [&](int line) { return EstimateLine(line); });
}

int LineLayouts::EstimateRows(std::size_t characters) const {
    const double rows = std::ceil(static_cast<double>(characters) * charWidth_ / width_);
    // Even an empty line counts one row; the upper bound keeps the result within int.
    return static_cast<int>(std::clamp(rows, 1.0, static_cast<double>(INT_MAX / 4)));
}

int LineLayouts::EstimateLine(int line) const {
    // A cut line counts the sum of its parts' rows, exact for parts laid out and estimated for the
    // rest.
    if (const Cut* cut = CutOf(line)) return std::accumulate(cut->rows.begin(), cut->rows.end(), 0);
    return EstimateRows(store_.PieceLength(line));
}

const LineLayouts::Cut* LineLayouts::CutOf(int line) const {
    const std::size_t length = store_.PieceLength(line);
    // Short lines get no entry. A long line's cuts and direction are computed on first use and
    // cached, which is why cuts_ is mutable.
    if (length <= kWholeLineLimit) return nullptr;
    auto found = cuts_.find(line);
    if (found != cuts_.end()) return &found->second;
    const std::size_t start = store_.PieceStart(line);
    Cut cut;
    cut.starts = CutLine(store_, start, length);
    cut.direction = LineDirection(store_, start, length);
    for (std::size_t part = 0; part < cut.starts.size(); ++part) {
        const std::size_t end = part + 1 < cut.starts.size() ? cut.starts[part + 1] : length;
        cut.rows.push_back(EstimateRows(end - cut.starts[part]));
    }
    return &cuts_.emplace(line, std::move(cut)).first->second;
}

int LineLayouts::Parts(int line) const {
    const Cut* cut = CutOf(line);
    return cut != nullptr ? static_cast<int>(cut->starts.size()) : 1;
}

std::size_t LineLayouts::PartStart(int line, int part) const {
    const Cut* cut = CutOf(line);
    return cut != nullptr ? cut->starts[static_cast<std::size_t>(part)] : 0;
}

std::size_t LineLayouts::PartEnd(int line, int part) const {
    const Cut* cut = CutOf(line);
    const auto next = static_cast<std::size_t>(part) + 1;
    // A line laid out whole, or the last part of a cut line, ends at the line's length.
    return cut != nullptr && next < cut->starts.size() ? cut->starts[next]
                                                       : store_.PieceLength(line);
}

int LineLayouts::PartAt(int line, std::size_t column) const {
    const Cut* cut = CutOf(line);
    if (cut == nullptr) return 0;
    // upper_bound finds the first start past the column: with starts {0, 2100, 4300}, columns 2100
    // and 4299 both give part 1.
    const auto after = std::upper_bound(cut->starts.begin(), cut->starts.end(), column);
    return static_cast<int>(after - cut->starts.begin()) - 1;
}

Qt::LayoutDirection LineLayouts::Direction(int line) const {
    if (const Cut* cut = CutOf(line)) return cut->direction;
    return LineDirection(store_, store_.PieceStart(line), store_.PieceLength(line));
}

bool LineLayouts::ShowsPreedit(int line, int part) const {
    // Only the part holding the preedit's position shows it.
    if (preedit_.isEmpty() || store_.PieceAt(preeditPosition_) != line) return false;
    return PartAt(line, preeditPosition_ - store_.PieceStart(line)) == part;
}

int LineLayouts::LayoutColumn(int line, int part, std::size_t column) const {
    int local = static_cast<int>(column - PartStart(line, part));
    // Preedit characters sit in the layout before the columns past its position: with three of
    // them at column 10, column 10 stays 10 and 11 becomes 14.
    if (ShowsPreedit(line, part) && store_.PieceStart(line) + column > preeditPosition_) {
        local += static_cast<int>(preedit_.size());
    }
    return local;
}

std::size_t LineLayouts::LineColumn(int line, int part, int layoutColumn) const {
    const std::size_t from = PartStart(line, part);
    const auto local = static_cast<std::size_t>(std::max(0, layoutColumn));
    if (!ShowsPreedit(line, part)) return from + local;
    const std::size_t preedit = preeditPosition_ - store_.PieceStart(line) - from;
    if (local <= preedit) return from + local;
    const auto length = static_cast<std::size_t>(preedit_.size());
    // This is the inverse of LayoutColumn: in the same example, layout columns 11 to 13 map to 10,
    // and 14 maps to 11.
    return from + (local < preedit + length ? preedit : local - length);
}

std::shared_ptr<QTextLayout> LineLayouts::MakeLayout(int line, int part) const {
    const std::size_t start = store_.PieceStart(line);
    const std::size_t from = PartStart(line, part);
    auto layout = std::make_shared<QTextLayout>(
        ToQString(store_.Copy(start + from, start + PartEnd(line, part))), font_, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Every part takes the whole line's direction, not one taken from its own first strong
    // character.
    option.setTextDirection(Direction(line));
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (ShowsPreedit(line, part)) {
        layout->setPreeditArea(static_cast<int>(preeditPosition_ - start - from), preedit_);
        QList<QTextLayout::FormatRange> formats = preeditFormats_;
        // The input method's ranges are relative to the preedit; shifting them by its place in the
        // layout puts them over it.
        for (QTextLayout::FormatRange& range : formats)
            range.start += layout->preeditAreaPosition();
        layout->setFormats(formats);
    }
    qreal y = 0;
    layout->beginLayout();
    // Each row wraps at the full width and sits under the previous one; createLine gives an
    // invalid line once the text is used up.
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(width_);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return layout;
}

std::shared_ptr<const QTextLayout> LineLayouts::Layout(int line, int part) const {
    // Computed first, since it may create the line's cuts.
    const int parts = Parts(line);
    Line& entry = lines_[line];
    // A new entry, or one sized for another count of parts, is reset to empty slots, and the
    // counter loses the layouts it held.
    if (entry.parts.size() != static_cast<std::size_t>(parts)) {
        cachedLayouts_ -= static_cast<std::size_t>(std::count_if(
            entry.parts.begin(), entry.parts.end(), [](auto& p) { return p != nullptr; }));
        entry.parts.assign(static_cast<std::size_t>(parts), nullptr);
    }
    std::shared_ptr<QTextLayout>& layout = entry.parts[static_cast<std::size_t>(part)];
    if (layout == nullptr) {
        layout = MakeLayout(line, part);
        ++cachedLayouts_;
        // The exact rows replace this part's estimate and the tally takes the new sum; a line laid
        // out whole takes its exact count.
        if (auto found = cuts_.find(line); found != cuts_.end()) {
            Cut& cut = found->second;
            cut.rows[static_cast<std::size_t>(part)] = layout->lineCount();
            tally_.Set(line, std::accumulate(cut.rows.begin(), cut.rows.end(), 0));
        } else {
            tally_.Set(line, layout->lineCount());
        }
    }
    // The caller shares ownership, so a later Trim or change that drops this entry leaves the
    // caller's layout alive.
    return layout;
}

void LineLayouts::SetPreedit(std::size_t position, const QString& text,
                             const QList<QTextLayout::FormatRange>& formats) {
    // Drops only the layout of the part at the preedit's place, since that layout contains the
    // preedit; the guard skips a place past the text.
    auto drop = [&] {
        if (preedit_.isEmpty() || preeditPosition_ > store_.Size()) return;
        const int line = store_.PieceAt(preeditPosition_);
        auto found = lines_.find(line);
        if (found == lines_.end()) return;
        const int part = PartAt(line, preeditPosition_ - store_.PieceStart(line));
        if (static_cast<std::size_t>(part) < found->second.parts.size() &&
            found->second.parts[static_cast<std::size_t>(part)] != nullptr) {
            found->second.parts[static_cast<std::size_t>(part)].reset();
            --cachedLayouts_;
        }
    };
    // Called once for the old place and once for the new, so both the part losing the preedit and
    // the part gaining it are laid out again.
    drop();
    preeditPosition_ = position;
    preedit_ = text;
    preeditFormats_ = formats;
    drop();
}

template <typename Map>
void LineLayouts::Renumber(Map& map, int first, int lastBefore, int delta) {
    // Built into a new map, so a moved key never overwrites one not yet moved.
    Map kept;
    for (auto& [line, value] : map) {
        if (line < first) kept.emplace(line, std::move(value));
        if (line > lastBefore) kept.emplace(line + delta, std::move(value));
    }
    map.swap(kept);
}

void LineLayouts::TextChanged(std::size_t at, std::size_t, std::size_t inserted, int linesBefore) {
    // first holds the change's start and lastAfter holds the end of the inserted text. Subtracting
    // the lines added gives the last line the change touched before.
    const int first = store_.PieceAt(at);
    const int added = store_.Pieces() - linesBefore;
    const int lastAfter = store_.PieceAt(at + inserted);
    const int lastBefore = lastAfter - added;
    if (added == 0) {
        // With the line count unchanged, the numbering holds and only the touched lines are
        // forgotten.
        for (int line = first; line <= lastAfter; ++line) {
            lines_.erase(line);
            cuts_.erase(line);
        }
    } else {
        Renumber(lines_, first, lastBefore, added);
        Renumber(cuts_, first, lastBefore, added);
    }
    cachedLayouts_ = 0;
    for (const auto& [line, entry] : lines_) {
        cachedLayouts_ += static_cast<std::size_t>(std::count_if(
            entry.parts.begin(), entry.parts.end(), [](auto& p) { return p != nullptr; }));
    }
    if (added != 0) tally_.Replace(first, lastBefore - first + 1, lastAfter - first + 1);
    // The touched lines have no layouts now, so each gets an estimate, which stands until the line
    // is laid out.
    for (int line = first; line <= lastAfter; ++line) tally_.Set(line, EstimateLine(line));
}

void LineLayouts::TextReplaced() {
    lines_.clear();
    cuts_.clear();
    cachedLayouts_ = 0;
    // The preedit goes with the layouts, because its position belonged to the old text.
    preedit_.clear();
    ResetTally();
}

void LineLayouts::Trim(int first, int last) {
    // Below kCachedLayouts nothing goes. Above it, every line outside the view goes at once, not
    // just the excess.
    if (cachedLayouts_ <= kCachedLayouts) return;
    // Cuts and the tally stay, so the lines let go of keep their last exact row counts.
    std::erase_if(lines_,
                  [&](const auto& entry) { return entry.first < first || entry.first > last; });
    cachedLayouts_ = 0;
    for (const auto& [line, entry] : lines_) {
        cachedLayouts_ += static_cast<std::size_t>(std::count_if(
            entry.parts.begin(), entry.parts.end(), [](auto& p) { return p != nullptr; }));
    }
}

std::optional<int> LineLayouts::CachedRows(int line) const {
    auto found = lines_.find(line);
    if (found == lines_.end() || found->second.parts.size() != 1 ||
        found->second.parts.front() == nullptr) {
        return std::nullopt;
    }
    return found->second.parts.front()->lineCount();
}

std::int64_t LineLayouts::IndexOf(const RowPlace& place) const {
    // Counts the rows of all earlier lines, then those of the line's earlier parts, then the row
    // within the part.
    std::int64_t index = tally_.Before(place.line) + place.row;
    if (const Cut* cut = CutOf(place.line)) {
        index += std::accumulate(cut->rows.begin(), cut->rows.begin() + place.part, 0);
    }
    return index;
}

RowPlace LineLayouts::PlaceAtRow(std::int64_t index) const {
    auto [line, row] = tally_.LineOfRow(index);
    int part = 0;
    if (const Cut* cut = CutOf(line)) {
        // Subtracts each part's rows in turn; the last part takes whatever is left, however large.
        while (part + 1 < static_cast<int>(cut->rows.size()) &&
               row >= cut->rows[static_cast<std::size_t>(part)]) {
            row -= cut->rows[static_cast<std::size_t>(part++)];
        }
    }
    // Rows lays the part out, so a row past a stale estimate is clamped to the part's last row,
    // which exists.
    return {line, part, std::min(row, Rows(line, part) - 1)};
}

void LineLayouts::Check(std::vector<std::string>& faults) const {
    auto fault = [&](int line, const std::string& what) {
        faults.push_back("line " + std::to_string(line) + ": " + what);
    };
    if (tally_.Lines() != store_.Pieces()) faults.push_back("the tally counts other lines");
    if (!tally_.SumsHold()) faults.push_back("the tally's sums do not hold");
    for (const auto& [line, entry] : lines_) {
        if (line < 0 || line >= store_.Pieces()) {
            fault(line, "a layout of a line that is not there");
            continue;
        }
        if (entry.parts.size() != static_cast<std::size_t>(Parts(line))) {
            fault(line, "layouts of other parts");
            continue;
        }
        int rows = 0;
        bool whole = true;
        for (int part = 0; part < Parts(line); ++part) {
            const auto& layout = entry.parts[static_cast<std::size_t>(part)];
            if (layout == nullptr) {
                whole = false;
                continue;
            }
            rows += layout->lineCount();
            const std::size_t start = store_.PieceStart(line);
            if (layout->text() != ToQString(store_.Copy(start + PartStart(line, part),
                                                        start + PartEnd(line, part)))) {
                fault(line, "a layout of other text");
            }
            if (layout->font() != font_) fault(line, "a layout in another font");
            for (int row = 0; row < layout->lineCount(); ++row) {
                if (layout->lineAt(row).width() != width_) fault(line, "a row of another width");
            }
            if (ShowsPreedit(line, part) != !layout->preeditAreaText().isEmpty() ||
                (ShowsPreedit(line, part) && layout->preeditAreaText() != preedit_)) {
                fault(line, "a layout with another preedit");
            }
            if (const Cut* cut = CutOf(line);
                cut != nullptr &&
                cut->rows[static_cast<std::size_t>(part)] != layout->lineCount()) {
                fault(line, "a part's rows not counted");
            }
        }
        // Only a line with every part laid out can be checked against the tally; the other counts
        // are estimates.
        if (whole && tally_.RowsOf(line) != rows) fault(line, "the tally counts other rows");
    }
    for (const auto& [line, cut] : cuts_) {
        if (line < 0 || line >= store_.Pieces()) {
            fault(line, "cuts of a line that is not there");
            continue;
        }
        const std::size_t start = store_.PieceStart(line);
        const std::size_t length = store_.PieceLength(line);
        if (cut.starts != CutLine(store_, start, length)) fault(line, "cuts of other text");
        if (cut.direction != LineDirection(store_, start, length)) fault(line, "another direction");
        if (tally_.RowsOf(line) != std::accumulate(cut.rows.begin(), cut.rows.end(), 0)) {
            fault(line, "the tally counts other rows than the parts");
        }
    }
}

}  // namespace platform
