// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/row_tally.h"

#include <algorithm>
#include <numeric>

namespace platform {

std::int64_t RowTally::Before(int line) const {
    const auto end = static_cast<std::size_t>(std::clamp(line, 0, Lines()));
    const std::size_t block = end / kBlock;
    std::int64_t rows = std::accumulate(
        sums_.begin(), sums_.begin() + static_cast<std::ptrdiff_t>(block), std::int64_t{0});
    for (std::size_t i = block * kBlock; i < end; ++i) rows += rows_[i];
    return rows;
}

std::pair<int, int> RowTally::LineOfRow(std::int64_t index) const {
    if (rows_.empty()) return {0, 0};
    // The row is clamped to the text's last row, so a row past the end lands on the last line.
    index = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, total_ - 1));
    std::size_t block = 0;
    while (block + 1 < sums_.size() && index >= sums_[block]) index -= sums_[block++];
    std::size_t line = block * kBlock;
    while (line + 1 < rows_.size() && index >= rows_[line]) index -= rows_[line++];
    return {static_cast<int>(line),
            static_cast<int>(std::min<std::int64_t>(index, rows_[line] - 1))};
}

// The line must be in [0, Lines()), since nothing checks it. The change goes by its difference
// into one block's sum and the total, so no block is summed anew.
void RowTally::Set(int line, int rows) {
    const auto at = static_cast<std::size_t>(line);
    const int delta = rows - rows_[at];
    if (delta == 0) return;
    rows_[at] = rows;
    sums_[at / kBlock] += delta;
    total_ += delta;
}

// Lines are erased or inserted at the end of the replaced range, and then all `added` lines get
// one row. Every block from the first line's block on is summed anew, because the lines after it
// shift between blocks.
void RowTally::Replace(int first, int removed, int added) {
    const auto at = rows_.begin() + first;
    if (removed > added) {
        rows_.erase(at + added, at + removed);
    } else if (added > removed) {
        rows_.insert(at + removed, static_cast<std::size_t>(added - removed), 1);
    }
    std::fill(rows_.begin() + first, rows_.begin() + first + added, 1);
    SumFrom(static_cast<std::size_t>(first) / kBlock);
}

void RowTally::SumFrom(std::size_t block) {
    // The sums are resized to cover every line, rounding up. Blocks before `block` must already
    // hold their lines' sums, since only the total counts them.
    sums_.resize((rows_.size() + kBlock - 1) / kBlock);
    for (std::size_t b = block; b < sums_.size(); ++b) {
        const auto from = rows_.begin() + static_cast<std::ptrdiff_t>(b * kBlock);
        const auto to =
            rows_.begin() + static_cast<std::ptrdiff_t>(std::min(rows_.size(), (b + 1) * kBlock));
        sums_[b] = std::accumulate(from, to, std::int64_t{0});
    }
    total_ = std::accumulate(sums_.begin(), sums_.end(), std::int64_t{0});
}

bool RowTally::SumsHold() const {
    // The sums are recomputed from the counts alone and compared with the kept sums and total.
    std::vector<std::int64_t> sums((rows_.size() + kBlock - 1) / kBlock, 0);
    for (std::size_t i = 0; i < rows_.size(); ++i) sums[i / kBlock] += rows_[i];
    return sums == sums_ && total_ == std::accumulate(sums.begin(), sums.end(), std::int64_t{0});
}

}  // namespace platform
