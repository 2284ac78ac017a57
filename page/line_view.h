#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The line operations on a body held as bytes. They define the line view that every
// implementation of the body follows.
namespace page::line_view {

inline constexpr std::string_view kLineBreak = "\r\n";

int Count(std::string_view text);
// The offset at which piece `index` starts, or npos when there is no such piece.
std::size_t PieceStart(std::string_view text, int index);
void Insert(std::string& text, int index, std::string_view line);
void Delete(std::string& text, int index);

}  // namespace page::line_view
