// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/journal_format.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "page/body_capacity.h"

namespace page {
namespace {

// The first line is this, followed by the format version in decimal digits and nothing else.
constexpr std::string_view kMagic = "TESSARIN JOURNAL ";
// Names, titles and colours are short; this bounds what a damaged header can ask for.
constexpr std::size_t kFieldLimit = 64 * 1024;

// Each entry is the CRC register left after shifting its one byte value through eight bit steps,
// so that Crc32 can then take a whole byte per lookup.
std::array<std::uint32_t, 256> CrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Reads the header lines one by one from the front of `rest`.
class HeaderReader {
public:
    explicit HeaderReader(std::string_view bytes) : rest_(bytes) {}

    // Gives the text up to the next line break and consumes the break too; with no break left, the
    // header was cut short.
    std::string_view Line() {
        const std::size_t end = rest_.find('\n');
        if (end == std::string_view::npos) throw EJournalUnreadable("truncated");
        std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end + 1);
        return line;
    }

    // Expects exactly "key value": "saved 1765980000" gives 1765980000, while "saved", "saved  5",
    // "saved 5x" or a value past 64 bits throws "corrupt".
    std::uint64_t Number(std::string_view key, int base = 10) {
        const std::string_view line = Line();
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') {
            throw EJournalUnreadable("corrupt");
        }
        const std::string_view digits = line.substr(key.size() + 1);
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            throw EJournalUnreadable("corrupt");
        }
        return value;
    }

    // Raw bytes, which may hold line breaks of their own.
    std::string_view Bytes(std::size_t count) {
        if (rest_.size() < count) throw EJournalUnreadable("truncated");
        std::string_view bytes = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return bytes;
    }

    // A length line, that many bytes, then one break, e.g. "title 5", "Hello", break; the limit is
    // checked before a byte is copied.
    std::string Field(std::string_view key) {
        const std::uint64_t length = Number(key);
        if (length > kFieldLimit) throw EJournalUnreadable("corrupt");
        std::string value(Bytes(length));
        if (Bytes(1) != "\n") throw EJournalUnreadable("corrupt");
        return value;
    }

    std::string_view Rest() const { return rest_; }

private:
    std::string_view rest_;
};

std::string NumberLine(std::string_view key, std::uint64_t value) {
    return std::string(key) + ' ' + std::to_string(value) + '\n';
}

// The writer that mirrors Field: the length line, the value, and a closing break.
std::string FieldLines(std::string_view key, const std::string& value) {
    return NumberLine(key, value.size()) + value + '\n';
}

}  // namespace

// The crc passed in is a finished value and is un-complemented first, so calls chain: Crc32(b,
// Crc32(a)) equals the CRC of a followed by b.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
    static const std::array<std::uint32_t, 256> table = CrcTable();
    crc = ~crc;
    for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string EncodeJournal(const JournalContent& content) {
    std::string fields = NumberLine("saved", static_cast<std::uint64_t>(content.savedAt)) +
                         FieldLines("file", content.fileName) + FieldLines("title", content.title) +
                         FieldLines("colour", content.colour) +
                         NumberLine("body", content.body.size());
    // The checksum covers the field lines and then the body, exactly the bytes after the crc line,
    // which is the span DecodeJournal checks.
    const std::uint32_t crc = Crc32(content.body, Crc32(fields));
    char crcLine[32];
    // Eight lower-case hex digits, read back by Number with base 16.
    std::snprintf(crcLine, sizeof crcLine, "crc32 %08x\n", crc);
    std::string bytes = std::string(kMagic) + std::to_string(kJournalVersion) + '\n' + crcLine;
    bytes.reserve(bytes.size() + fields.size() + content.body.size());
    bytes += fields;
    bytes += content.body;
    return bytes;
}

JournalContent DecodeJournal(std::string_view bytes) {
    // The whole size is bounded first, so an oversized input is refused before any parsing.
    if (bytes.size() > JournalSizeLimit()) throw EJournalUnreadable("too large for the body");
    HeaderReader header(bytes);
    const std::string_view first = header.Line();
    if (!first.starts_with(kMagic)) throw EJournalUnreadable("corrupt");
    int version = 0;
    const std::string_view versionText = first.substr(kMagic.size());
    const auto [end, error] =
        std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
    // Only a plain positive decimal passes; an empty version, "0", or one with trailing text is
    // "corrupt".
    if (error != std::errc() || end != versionText.data() + versionText.size() || version < 1) {
        throw EJournalUnreadable("corrupt");
    }
    if (version > kJournalVersion) throw EJournalUnreadable("of a future format");
    const std::uint64_t crc = header.Number("crc32", 16);
    // The checked span starts right after the crc line, taken before the remaining fields are
    // consumed.
    const std::string_view checked = header.Rest();

    JournalContent content;
    content.savedAt = static_cast<std::int64_t>(header.Number("saved"));
    content.fileName = header.Field("file");
    content.title = header.Field("title");
    content.colour = header.Field("colour");
    const std::uint64_t bodyLength = header.Number("body");
    if (bodyLength > kBodyCapacity) throw EJournalUnreadable("too large for the body");
    // Too few bytes is "truncated" and is reported before the checksum is computed; even one extra
    // byte after the body, like a checksum mismatch, is "corrupt".
    if (header.Rest().size() < bodyLength) throw EJournalUnreadable("truncated");
    if (header.Rest().size() > bodyLength || Crc32(checked) != crc) {
        throw EJournalUnreadable("corrupt");
    }
    content.body = std::string(header.Rest());
    return content;
}

std::size_t JournalSizeLimit() {
    // The bound both DecodeJournal and StaleJournal::Load apply: the body capacity, four fields at
    // their limit, and 4096 bytes for the header lines.
    return kBodyCapacity + 4 * kFieldLimit + 4096;
}

}  // namespace page
