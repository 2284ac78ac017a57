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

// Writes "&#N;" at `at`, where `out` has room for it; returns the offset after it.
std::size_t AppendReference(char32_t codePoint, std::string& out, std::size_t at) {
    char reference[16];
    int length =
        std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(codePoint));
    std::memcpy(out.data() + at, reference, static_cast<std::size_t>(length));
    return at + static_cast<std::size_t>(length);
}

// Encodes the 8-character blocks at `p` that hold only ASCII and the basic Cyrillic letters
// U+0410-U+044F (bytes 0xC0-0xFF), while at least 8 characters are left and `to` stays within
// `room`; returns how many characters it encoded. Russian page bodies are mostly these, so this
// carries most of a large text.
std::size_t EncodeSimpleBlocks(const char16_t* p, const char16_t* end, char* to, const char* room) {
    std::size_t done = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i cyrillicStart = _mm_set1_epi16(0x0410);
    const __m128i notInCyrillic = _mm_set1_epi16(static_cast<short>(0xFFC0));
    const __m128i cyrillicShift = _mm_set1_epi16(0x0410 - 0xC0);
    while (end - p >= 8 && to <= room) {
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(characters, notAscii), zero);
        const __m128i cyrillic = _mm_cmpeq_epi16(
            _mm_and_si128(_mm_sub_epi16(characters, cyrillicStart), notInCyrillic), zero);
        if (_mm_movemask_epi8(_mm_or_si128(ascii, cyrillic)) != 0xFFFF) break;
        const __m128i bytes = _mm_sub_epi16(characters, _mm_and_si128(cyrillic, cyrillicShift));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(bytes, zero));
        p += 8;
        to += 8;
        done += 8;
    }
#else
    (void)p, (void)end, (void)to, (void)room;
#endif
    return done;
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

void AnsiEncoder::Encode(QStringView text, std::string& out) {
    const std::uint8_t* byteOf = ByteOfCharacter().data();
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    std::size_t at = out.size();
    if (pendingHigh_ != 0 && p < end) {
        char32_t codePoint = pendingHigh_;
        if (QChar::isLowSurrogate(*p)) codePoint = QChar::surrogateToUcs4(pendingHigh_, *p++);
        pendingHigh_ = 0;
        out.resize(at + 16);
        at = AppendReference(codePoint, out, at);
    }
    // Written through a pointer with room for the longest a character becomes, a reference
    // such as "&#1114111;", checked once a character.
    out.resize(at + static_cast<std::size_t>(end - p) + 16);
    char* to = out.data() + at;
    char* room = out.data() + out.size() - 16;
    for (; p < end; ++p) {
        if (to > room) {
            at = static_cast<std::size_t>(to - out.data());
            out.resize(out.size() + out.size() / 2 + 16);
            to = out.data() + at;
            room = out.data() + out.size() - 16;
        }
        if (const std::size_t done = EncodeSimpleBlocks(p, end, to, room); done != 0) {
            p += done - 1;
            to += done;
            continue;
        }
        const char16_t c = *p;
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
        } else if (std::uint8_t byte = byteOf[c]; byte != 0) {
            *to++ = static_cast<char>(byte);
        } else if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            *to++ = '\r';
            *to++ = '\n';
        } else if (QChar::isHighSurrogate(c) && p + 1 == end) {
            // Its low half may open the next piece.
            pendingHigh_ = c;
        } else {
            char32_t codePoint = c;
            if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(p[1])) {
                codePoint = QChar::surrogateToUcs4(c, *++p);
            }
            to = out.data() +
                 AppendReference(codePoint, out, static_cast<std::size_t>(to - out.data()));
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

void AnsiEncoder::Finish(std::string& out) {
    if (pendingHigh_ == 0) return;
    out.resize(out.size() + 16);
    out.resize(AppendReference(pendingHigh_, out, out.size() - 16));
    pendingHigh_ = 0;
}

std::string EncodeAnsi(QStringView text) {
    AnsiEncoder encoder;
    std::string out;
    encoder.Encode(text, out);
    encoder.Finish(out);
    return out;
}

}  // namespace platform
