// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// The recovery journal's bytes: what the program keeps of an unsaved body so that a later start
// can offer it back. A few text lines of header, then the body's own bytes to the end, so that
// the body can be cut out by hand (`tail -c LENGTH`):
//
//   TESSARIN JOURNAL 1
//   crc32 89abcdef          (CRC-32 of every byte after this line)
//   saved 1765980000        (seconds since 1970, UTC)
//   file 17                 (then the 17 bytes of the file name and a line break)
//   title 5                 (likewise)
//   colour 3                (likewise)
//   body 1234               (then the 1234 bytes of the body, to the end of the file)
namespace page {

inline constexpr int kJournalVersion = 1;

struct JournalContent {
    std::string body;  // the body's bytes, Windows-1251 with CR LF breaks, as the model holds them
    std::string title;
    std::string colour;
    std::string fileName;  // the file the body was last loaded from or saved to; may be empty
    std::int64_t savedAt = 0;

    bool operator==(const JournalContent&) const = default;
};

// Why a journal's bytes cannot be taken.
class EJournalUnreadable : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

std::string EncodeJournal(const JournalContent& content);
// Checks the bytes and gives back what they hold. Throws EJournalUnreadable naming the fault:
// "truncated", "corrupt", "of a future format" or "too large for the body".
JournalContent DecodeJournal(std::string_view bytes);

// The most bytes a journal of a body at the body's capacity can hold.
std::size_t JournalSizeLimit();

}  // namespace page
