// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// The number of rows each line of a text takes, and where a row counted from the text's start
// falls: the vertical scroll bar counts rows. Sums over blocks of lines keep every question a
// walk over the blocks and one block, so a text of a million lines answers in microseconds.
class RowTally {
public:
    int Lines() const { return static_cast<int>(rows_.size()); }
    int RowsOf(int line) const { return rows_[static_cast<std::size_t>(line)]; }
    std::int64_t Total() const { return total_; }
    // The rows of the lines before `line`.
    std::int64_t Before(int line) const;
    // The line that holds the row `index` (clamped to the text), and the row within it.
    std::pair<int, int> LineOfRow(std::int64_t index) const;

    // Sets the lines' counts anew: `count(line)` for each of `lines` lines.
    template <typename Count>
    void Assign(int lines, Count&& count) {
        rows_.resize(static_cast<std::size_t>(lines));
        for (int line = 0; line < lines; ++line)
            rows_[static_cast<std::size_t>(line)] = count(line);
        SumFrom(0);
    }
    void Set(int line, int rows);
    // Lines [first, first + removed) give way to `added` lines of one row each.
    void Replace(int first, int removed, int added);

    // Whether every block's sum holds its lines' counts.
    bool SumsHold() const;

private:
    static constexpr std::size_t kBlock = 1024;
    void SumFrom(std::size_t block);

    std::vector<int> rows_;
    std::vector<std::int64_t> sums_;
    std::int64_t total_ = 0;
};

}  // namespace platform
