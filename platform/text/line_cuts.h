// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Qt>
#include <cstddef>
#include <vector>

#include "page/line_store.h"

namespace platform {

// A line up to this long is laid out whole. A longer one is laid out in parts of about
// kPartLength characters, each cut after a space (or, where none comes within kPartSlack, at
// the next grapheme boundary), so that what is shown of it, and what an edit changes, is laid
// out alone: a row then ends at each cut, a little earlier than it would in the whole line.
inline constexpr std::size_t kWholeLineLimit = 32768;
inline constexpr std::size_t kPartLength = 2048;
inline constexpr std::size_t kPartSlack = 256;

// The columns where the parts of the line of `length` characters at `start` begin, the first
// one 0. They depend on the line's text alone, never on the width it is shown at.
std::vector<std::size_t> CutLine(const page::LineStore& store, std::size_t start,
                                 std::size_t length);

// The direction of the line's paragraph, as Qt takes it from its first strong character
// outside isolates: left to right when there is none.
Qt::LayoutDirection LineDirection(const page::LineStore& store, std::size_t start,
                                  std::size_t length);

}  // namespace platform
