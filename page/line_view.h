// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The line view of a body held as bytes: where each line operation acts. Every implementation
// of the body follows it.
namespace page::line_view {

inline constexpr std::string_view kLineBreak = "\r\n";

int Count(std::string_view text);

// The offset at which piece `index` starts, or npos when there is no such piece.
std::size_t PieceStart(std::string_view text, int index);

// Where inserting a line at `index` puts it: the line and a break before `offset`, or, for an
// unterminated last line, a break and the line at the end.
struct Insertion {
    std::size_t offset;
    bool atUnterminatedEnd;
};
std::optional<Insertion> WhereToInsert(std::string_view text, int index);

// The bytes that deleting the line at `index` removes.
struct Range {
    std::size_t offset;
    std::size_t length;
};
std::optional<Range> WhatToDelete(std::string_view text, int index);

}  // namespace page::line_view
