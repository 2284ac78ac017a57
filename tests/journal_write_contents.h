// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "page/journal_format.h"

namespace test_support {

// The two journals journal_write_probe writes, one after the other: of unequal, unaligned
// sizes, so that a torn mixture of them matches neither.
inline page::JournalContent JournalOfSize(std::size_t size, char fill, const char* title) {
    page::JournalContent content;
    content.body.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        content.body += (i % 77 == 76) ? '\n' : static_cast<char>(fill + i % 13);
    }
    content.title = title;
    content.colour = "Teal";
    content.fileName = "/home/user/page.html";
    content.savedAt = 1765980000;
    return content;
}

inline page::JournalContent FirstJournal() {
    return JournalOfSize(100 * 1024 + 3, 'a', "first");
}

inline page::JournalContent SecondJournal() {
    return JournalOfSize(300 * 1024 + 11, 'A', "second");
}

}  // namespace test_support
