// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/line_view.h"

#include <cstring>

namespace page::line_view {
namespace {

// The offset of the LF of the next CR LF at or after `from`, or npos.
std::size_t NextBreakEnd(std::string_view text, std::size_t from) {
    const char* data = text.data();
    while (from < text.size()) {
        auto* lf = static_cast<const char*>(std::memchr(data + from, '\n', text.size() - from));
        if (lf == nullptr) return std::string_view::npos;
        std::size_t at = static_cast<std::size_t>(lf - data);
        // Only an LF with a CR just before it ends a break; a lone LF is skipped and the search
        // goes on after it, so in "a\nb\r\n" the result is 4.
        if (at > 0 && data[at - 1] == '\r') return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

bool EndsWithBreak(std::string_view text) {
    return text.ends_with(kLineBreak);
}

}  // namespace

int Count(std::string_view text) {
    int breaks = 0;
    for (std::size_t at = NextBreakEnd(text, 0); at != std::string_view::npos;
         at = NextBreakEnd(text, at + 1)) {
        ++breaks;
    }
    // A trailing break opens no further counted piece, and empty text counts none: "a\r\nb" gives
    // 1 break plus 1, 2; "a\r\n" gives 1.
    return text.empty() || EndsWithBreak(text) ? breaks : breaks + 1;
}

std::size_t PieceStart(std::string_view text, int index) {
    if (index < 0) return std::string_view::npos;
    std::size_t start = 0;
    for (int piece = 0; piece < index; ++piece) {
        std::size_t lf = NextBreakEnd(text, start);
        // Fewer breaks than `index` means there is no such piece.
        if (lf == std::string_view::npos) return std::string_view::npos;
        start = lf + 1;
    }
    return start;
}

std::optional<Insertion> WhereToInsert(std::string_view text, int index) {
    if (index < 0) return std::nullopt;
    if (std::size_t start = PieceStart(text, index); start != std::string_view::npos) {
        return Insertion{start, false};
    }
    // Only one past the last piece of unterminated text may go at the end: for "a\r\nb" and index
    // 2 the offset is 4.
    if (!text.empty() && !EndsWithBreak(text) && index == Count(text)) {
        return Insertion{text.size(), true};
    }
    return std::nullopt;
}

std::optional<Range> WhatToDelete(std::string_view text, int index) {
    std::size_t start = PieceStart(text, index);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t lf = NextBreakEnd(text, start);
    // The range takes the line's CR LF too, or runs to the end for an unterminated last line.
    std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    return Range{start, end - start};
}

}  // namespace page::line_view
