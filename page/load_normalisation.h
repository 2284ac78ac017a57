// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "page/text_buffer.h"

namespace page {

// The offset of the first byte at or after `from` that needs work: a NUL, a CR not followed
// by LF, or an LF not preceded by CR; the size when there is none. `from` is 0 or follows a
// byte that is not a CR. A CR at the very end counts as lone.
std::size_t FindIrregular(std::string_view text, std::size_t from);

// Normalises a text whose bytes before `firstIrregular` need no work. A text that needs no
// work comes back as it was, without a copy.
TextBuffer NormaliseFrom(TextBuffer raw, std::size_t firstIrregular);

// For tests and fuzzers: the whole normalisation on a text in memory. Turns every lone CR and
// every lone LF into CR LF and cuts the text at its first NUL.
std::string NormaliseLoadedText(std::string_view raw);
// For tests and fuzzers: every way of scanning that this processor runs, the widest first,
// which FindIrregular uses. Each gives FindIrregular's answer for the bytes [0, size).
struct IrregularScan {
    const char* name;
    std::size_t (*scan)(const char* bytes, std::size_t from, std::size_t size);
};
std::vector<IrregularScan> IrregularScans();

}  // namespace page
