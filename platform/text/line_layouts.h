// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "page/line_store.h"
#include "platform/text/row_tally.h"

namespace platform {

// One row of the text as shown: the line, the part of the line (see line_cuts.h) and the row
// of that part's layout.
struct RowPlace {
    int line = 0;
    int part = 0;
    int row = 0;
    auto operator<=>(const RowPlace&) const = default;
};

// The laid-out lines of a line store, at one width and font: a QTextLayout for each part of a
// line, made when first asked for and kept until the line changes. A caller holds a layout by
// its shared pointer, so that letting go of layouts never destroys one in use; Trim lets go of
// the lines out of view once the cache has grown. It also keeps the row tally the scroll bar
// counts in: lines laid out with their rows, the others with an estimate from their length.
class LineLayouts {
public:
    explicit LineLayouts(const page::LineStore& store);

    // The width rows wrap at, the font and the device whose resolution it is measured at; a
    // change lays out every line anew.
    void SetGeometry(qreal width, const QFont& font, QPaintDevice* device);
    qreal Width() const { return width_; }
    const QFont& Font() const { return font_; }
    // The text an input method is composing, shown at `position`; an empty text shows none.
    void SetPreedit(std::size_t position, const QString& text,
                    const QList<QTextLayout::FormatRange>& formats);

    int Parts(int line) const;
    // The columns of the line where the part starts and ends.
    std::size_t PartStart(int line, int part) const;
    std::size_t PartEnd(int line, int part) const;
    // The part that shows `column`: a cut belongs to the part it starts, the line's end to the
    // last part.
    int PartAt(int line, std::size_t column) const;
    std::shared_ptr<const QTextLayout> Layout(int line, int part) const;
    // The column in the part's layout of a column of the line: past the preedit, if the part
    // shows one, its characters count too.
    int LayoutColumn(int line, int part, std::size_t column) const;
    // The column of the line shown at a column of the part's layout; one inside the preedit is
    // the preedit's place.
    std::size_t LineColumn(int line, int part, int layoutColumn) const;
    // Whether the part shows the input method's preedit.
    bool ShowsPreedit(int line, int part) const;
    Qt::LayoutDirection Direction(int line) const;

    // The store's changes, told before anyone asks for a layout again: `linesBefore` is how
    // many lines the store had before the change.
    void TextChanged(std::size_t at, std::size_t removed, std::size_t inserted, int linesBefore);
    void TextReplaced();
    // Lets go of the layouts of lines outside [first, last] when the cache holds more than a
    // view could show many times over.
    void Trim(int first, int last);

    // The scroll bar's rows: where each row starts counted from the text's start, and back.
    std::int64_t TotalRows() const { return tally_.Total(); }
    std::int64_t IndexOf(const RowPlace& place) const;
    // The row at `index`, clamped to the text; the line it falls in is laid out, so the row
    // exists.
    RowPlace PlaceAtRow(std::int64_t index) const;
    int Rows(int line, int part) const { return Layout(line, part)->lineCount(); }
    // The rows of a line laid out whole and cached, without laying anything out; nullopt for
    // any other line.
    std::optional<int> CachedRows(int line) const;

    // Every fault found in the cache: a layout whose text, width, font or preedit is not its
    // part's as things stand, a line's cuts not those of its text, a tally that does not add up.
    void Check(std::vector<std::string>& faults) const;

private:
    // Where a line too long to lay out whole is cut, kept while its text stays as it is.
    struct Cut {
        std::vector<std::size_t> starts;
        // Each part's rows: exact once laid out, estimated before; the tally holds their sum.
        std::vector<int> rows;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    struct Line {
        std::vector<std::shared_ptr<QTextLayout>> parts;
    };

    // The cuts of a line too long to lay out whole; nullptr for any other line.
    const Cut* CutOf(int line) const;
    int EstimateRows(std::size_t characters) const;
    int EstimateLine(int line) const;
    std::shared_ptr<QTextLayout> MakeLayout(int line, int part) const;
    void ForgetLine(int line);
    // Drops what is kept of the lines [first, lastBefore] and moves the lines after them by
    // `delta` line numbers.
    template <typename Map>
    static void Renumber(Map& map, int first, int lastBefore, int delta);
    void ResetTally();

    const page::LineStore& store_;
    qreal width_ = 1;
    QFont font_;
    QPaintDevice* device_ = nullptr;
    qreal charWidth_ = 1;
    mutable std::unordered_map<int, Line> lines_;
    mutable std::unordered_map<int, Cut> cuts_;
    mutable std::size_t cachedLayouts_ = 0;
    mutable RowTally tally_;
    std::size_t preeditPosition_ = 0;
    QString preedit_;
    QList<QTextLayout::FormatRange> preeditFormats_;
};

}  // namespace platform
