// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ansi_codec.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

// Bytes 0x80-0xFF of Windows-1251; 0x98, which the code page leaves unassigned, is U+0098.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The byte of every BMP character the code page holds; 0 where it holds none (U+0000 aside).
const std::array<std::uint8_t, 0x10000>& ByteOfCharacter() {
    static const auto table = [] {
        auto bytes = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        bytes->fill(0);
        for (unsigned c = 1; c < 0x80; ++c) (*bytes)[c] = static_cast<std::uint8_t>(c);
        for (unsigned i = 0; i < kHighHalf.size(); ++i) {
            (*bytes)[kHighHalf[i]] = static_cast<std::uint8_t>(0x80 + i);
        }
        return bytes;
    }();
    return *table;
}

// Writes "&#N;" at `to`, which has room for it; returns its length.
std::size_t AppendReference(char32_t codePoint, char* to) {
    char reference[16];
    const int length =
        std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(codePoint));
    std::memcpy(to, reference, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(length);
}

// Encodes the 16-character blocks at `p` that hold only ASCII and the basic Cyrillic letters
// U+0410-U+044F (bytes 0xC0-0xFF), while at least 16 characters are left and `to` has room for
// 18 bytes before `bufferEnd`; with `crLf` each LF among them is written as CR LF. Stops at the
// first character that is neither, with `p` and `to` moved past what it wrote. Russian page bodies
// are mostly these, so this carries most of a large text.
void EncodePlainBlocks(const char16_t*& from, const char16_t* end, char*& into,
                       const char* bufferEnd, bool crLf) {
#if defined(__SSE2__)
    // Worked on in locals: the bytes written might otherwise be taken to change the pointers.
    const char16_t* p = from;
    char* to = into;
    const __m128i zero = _mm_setzero_si128();
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i cyrillicStart = _mm_set1_epi16(0x0410);
    const __m128i notInCyrillic = _mm_set1_epi16(static_cast<short>(0xFFC0));
    const __m128i cyrillicShift = _mm_set1_epi16(0x0410 - 0xC0);
    const __m128i lf = _mm_set1_epi16('\n');
    while (end - p >= 16 && bufferEnd - to >= 18) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const auto cyrillicIn = [&](__m128i characters) {
            return _mm_cmpeq_epi16(
                _mm_and_si128(_mm_sub_epi16(characters, cyrillicStart), notInCyrillic), zero);
        };
        const auto asciiIn = [&](__m128i characters) {
            return _mm_cmpeq_epi16(_mm_and_si128(characters, notAscii), zero);
        };
        const __m128i cyrillicFirst = cyrillicIn(first);
        const __m128i cyrillicSecond = cyrillicIn(second);
        // One bit a character, from the lanes' masks packed to bytes.
        const auto bits = [](__m128i low, __m128i high) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        };
        unsigned stops = ~bits(_mm_or_si128(asciiIn(first), cyrillicFirst),
                               _mm_or_si128(asciiIn(second), cyrillicSecond)) &
                         0xFFFFu;
        if (crLf) stops |= bits(_mm_cmpeq_epi16(first, lf), _mm_cmpeq_epi16(second, lf));
        // Every lane is written; only those before the first stop count.
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(to),
            _mm_packus_epi16(_mm_sub_epi16(first, _mm_and_si128(cyrillicFirst, cyrillicShift)),
                             _mm_sub_epi16(second, _mm_and_si128(cyrillicSecond, cyrillicShift))));
        if (stops == 0) {
            p += 16;
            to += 16;
            continue;
        }
        const auto plain = static_cast<unsigned>(__builtin_ctz(stops));
        p += plain;
        to += plain;
        if (!crLf || *p != u'\n') break;
        to[0] = '\r';
        to[1] = '\n';
        to += 2;
        ++p;
    }
    from = p;
    into = to;
#else
    (void)from, (void)end, (void)into, (void)bufferEnd, (void)crLf;
#endif
}

// Decodes the 16-byte blocks at `in` that hold only ASCII and the bytes of the basic Cyrillic
// letters (0xC0-0xFF, U+0410-U+044F), and no CR unless `crIsPlain`, while at least 16 bytes are
// left; then the plain bytes that lead the first block that is not all plain. Returns how many
// bytes it decoded. `out` has room for as many characters as there are bytes left.
std::size_t DecodeSimpleBlocks(const unsigned char* in, std::size_t size, char16_t* out,
                               bool crIsPlain) {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i belowCyrillic = _mm_set1_epi8(static_cast<char>(0xBF));
    const __m128i cr = crIsPlain ? zero : _mm_set1_epi8('\r');
    const __m128i cyrillicShift = _mm_set1_epi16(0x0410 - 0xC0);
    while (size - done >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
        // As signed bytes, ASCII is 0-127 and 0xC0-0xFF is -64 to -1; 0x80-0xBF lies below.
        const __m128i plain =
            _mm_andnot_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpgt_epi8(bytes, belowCyrillic));
        const __m128i high = _mm_cmplt_epi8(bytes, zero);
        const __m128i low8 =
            _mm_add_epi16(_mm_unpacklo_epi8(bytes, zero),
                          _mm_and_si128(_mm_unpacklo_epi8(high, high), cyrillicShift));
        const __m128i high8 =
            _mm_add_epi16(_mm_unpackhi_epi8(bytes, zero),
                          _mm_and_si128(_mm_unpackhi_epi8(high, high), cyrillicShift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), low8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 8), high8);
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(plain));
        if (mask != 0xFFFF) return done + static_cast<std::size_t>(__builtin_ctz(~mask));
        done += 16;
    }
#else
    (void)in, (void)size, (void)out, (void)crIsPlain;
#endif
    return done;
}

}  // namespace

QString DecodeAnsi(std::string_view bytes, LineBreaks breaks) {
    QString text;
    text.resize(static_cast<qsizetype>(bytes.size()));
    auto* const start = reinterpret_cast<char16_t*>(text.data());
    char16_t* out = start;
    const char16_t separator = breaks == LineBreaks::AsParagraphs ? u'\u2029' : u'\n';
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // The blocks leave the output behind the input, never ahead: each byte gives at most one
    // character.
    for (std::size_t i = 0; i < size;) {
        const std::size_t done =
            DecodeSimpleBlocks(in + i, size - i, out, breaks == LineBreaks::Kept);
        i += done;
        out += done;
        if (i == size) break;
        const unsigned char byte = in[i];
        if (byte == '\r' && breaks != LineBreaks::Kept && i + 1 < size && in[i + 1] == '\n') {
            *out++ = separator;
            i += 2;
        } else {
            *out++ = byte < 0x80 ? char16_t{byte} : kHighHalf[byte - 0x80];
            ++i;
        }
    }
    text.truncate(out - start);
    return text;
}

void DecodeAnsiInto(std::string_view bytes, char16_t* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        const std::size_t done = DecodeSimpleBlocks(in + i, size - i, out + i, true);
        i += done;
        if (i == size) break;
        const unsigned char byte = in[i];
        out[i++] = byte < 0x80 ? char16_t{byte} : kHighHalf[byte - 0x80];
    }
}

std::size_t AnsiEncoder::Encode(std::u16string_view piece, char*& into, const char* end) {
    // Written through a local pointer, handed back at the end.
    char* to = into;
    const std::uint8_t* byteOf = ByteOfCharacter().data();
    const bool crLf = newlines_ == Newlines::AsCrLf;
    const char16_t* const start = piece.data();
    const char16_t* p = start;
    const char16_t* const last = p + piece.size();
    const auto reference = [&](char32_t codePoint) { to += AppendReference(codePoint, to); };
    if (pendingHigh_ != 0 && p < last && end - to >= static_cast<std::ptrdiff_t>(kLongest)) {
        char32_t codePoint = pendingHigh_;
        if (QChar::isLowSurrogate(*p)) codePoint = QChar::surrogateToUcs4(pendingHigh_, *p++);
        pendingHigh_ = 0;
        reference(codePoint);
    }
    while (p < last && end - to >= static_cast<std::ptrdiff_t>(kLongest)) {
        EncodePlainBlocks(p, last, to, end, crLf);
        if (p == last || end - to < static_cast<std::ptrdiff_t>(kLongest)) break;
        const char16_t c = *p++;
        if (c < 0x80) {
            if (c == u'\n' && crLf) *to++ = '\r';
            *to++ = static_cast<char>(c);
        } else if (std::uint8_t byte = byteOf[c]; byte != 0) {
            *to++ = static_cast<char>(byte);
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            *to++ = '\r';
            if (crLf) *to++ = '\r';
            *to++ = '\n';
        } else if (QChar::isHighSurrogate(c) && p == last) {
            // Its low half may open the next piece.
            pendingHigh_ = c;
        } else if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(*p)) {
            reference(QChar::surrogateToUcs4(c, *p));
            ++p;
        } else {
            reference(c);
        }
    }
    into = to;
    return static_cast<std::size_t>(p - start);
}

void AnsiEncoder::Encode(QStringView text, std::string& out) {
    std::u16string_view rest(text.utf16(), static_cast<std::size_t>(text.size()));
    // Written through a pointer with room for the text's characters one byte each, grown by
    // half whenever longer bytes use it up.
    std::size_t at = out.size();
    std::size_t room = rest.size() + kLongest;
    do {
        out.resize(at + room);
        char* to = out.data() + at;
        rest.remove_prefix(Encode(rest, to, out.data() + out.size()));
        at = static_cast<std::size_t>(to - out.data());
        room = out.size() / 2 + kLongest;
    } while (!rest.empty());
    out.resize(at);
}

void AnsiEncoder::Finish(char*& to) {
    if (pendingHigh_ == 0) return;
    to += AppendReference(pendingHigh_, to);
    pendingHigh_ = 0;
}

void AnsiEncoder::Finish(std::string& out) {
    if (pendingHigh_ == 0) return;
    const std::size_t at = out.size();
    out.resize(at + kLongest);
    char* to = out.data() + at;
    Finish(to);
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string EncodeAnsi(QStringView text) {
    AnsiEncoder encoder;
    std::string out;
    encoder.Encode(text, out);
    encoder.Finish(out);
    return out;
}

}  // namespace platform
