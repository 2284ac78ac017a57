// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/load_normalisation.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Loading a large file is bounded by these scans, which look at every byte: the load benchmark
// (bench/page_bench, Load against ReadFloor) holds loading within twice a plain read of the
// file, which the byte-at-a-time loops alone do not reach. The vector paths must give the
// answers of the scalar ones: the tests run every scan the processor has with an irregular byte
// at every offset around the block edges, and the load fuzzer holds the whole normalisation to a
// plain reference.

namespace page {
namespace {

bool IsSpecial(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// The first byte at or after `from` that needs work: a NUL, a CR not followed by LF, or an LF
// not preceded by CR. Returns size when there is none. The byte before `from` is not a CR.
std::size_t FindIrregularScalar(const char* p, std::size_t from, std::size_t size) {
    for (std::size_t i = from; i < size; ++i) {
        char c = p[i];
        if (c == '\0') return i;
        if (c == '\r') {
            if (i + 1 == size || p[i + 1] != '\n') return i;
            ++i;
        } else if (c == '\n') {
            return i;
        }
    }
    return size;
}

#if defined(__SSE2__)
// Goes on byte by byte where a vector loop stopped, at `stopped`: from the byte before when that
// is a CR, whose LF the next stretch would have settled.
std::size_t ScalarFrom(const char* p, std::size_t start, std::size_t stopped, std::size_t size) {
    if (stopped > start && p[stopped - 1] == '\r') --stopped;
    return FindIrregularScalar(p, stopped, size);
}

unsigned Mask(__m128i block, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}

std::uint64_t Mask64(const __m128i (&blocks)[4], char c) {
    std::uint64_t mask = 0;
    for (int b = 0; b < 4; ++b) mask |= std::uint64_t{Mask(blocks[b], c)} << (16 * b);
    return mask;
}

// Skips 64-byte stretches in which every CR is followed by LF, every LF follows a CR and no NUL
// stands; the scalar scan then starts one byte before the first stretch that does not.
//
// Bit k of `cr` and `lf` stands for byte k of the stretch. A stretch is regular when the LFs
// stand exactly one place after the CRs: (cr << 1) | carry equals lf, where `carry` says that
// the previous stretch's last byte was a CR, whose LF must open this one (at `start` it is 0,
// since the byte before `start` is not a CR). A CR in a stretch's last byte is settled only by
// the next stretch: when the loop ends there, the scalar scan restarts on that CR, and the byte
// before it is then not a CR either, as the scalar scan requires. A NUL shows as a zero in the
// bytewise minimum of the four blocks.
std::size_t FindIrregularSse2(const char* p, std::size_t start, std::size_t size) {
    std::size_t i = start;
    std::uint64_t carry = 0;  // the previous stretch ended with a CR
    for (; i + 64 <= size; i += 64) {
        __m128i blocks[4];
        for (int b = 0; b < 4; ++b) {
            blocks[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16 * b));
        }
        std::uint64_t cr = Mask64(blocks, '\r');
        std::uint64_t lf = Mask64(blocks, '\n');
        __m128i least =
            _mm_min_epu8(_mm_min_epu8(blocks[0], blocks[1]), _mm_min_epu8(blocks[2], blocks[3]));
        unsigned nul = Mask(least, '\0');
        if ((((cr << 1) | carry) ^ lf) != 0 || nul != 0) break;
        carry = cr >> 63;
    }
    return ScalarFrom(p, start, i, size);
}

__attribute__((target("avx2"))) inline std::uint32_t Mask32(__m256i block, char c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(c))));
}

// The same scan, with the same invariants, on 32-byte registers, for processors that have them.
__attribute__((target("avx2"))) std::size_t FindIrregularAvx2(const char* p, std::size_t start,
                                                              std::size_t size) {
    std::size_t i = start;
    std::uint64_t carry = 0;
    for (; i + 64 <= size; i += 64) {
        __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        std::uint64_t cr = Mask32(low, '\r') | std::uint64_t{Mask32(high, '\r')} << 32;
        std::uint64_t lf = Mask32(low, '\n') | std::uint64_t{Mask32(high, '\n')} << 32;
        std::uint32_t nul = Mask32(_mm256_min_epu8(low, high), '\0');
        if ((((cr << 1) | carry) ^ lf) != 0 || nul != 0) break;
        carry = cr >> 63;
    }
    return ScalarFrom(p, start, i, size);
}

// The same scan with 64-byte registers and mask compares, two registers a step.
__attribute__((target("avx512bw"))) std::size_t FindIrregularAvx512(const char* p,
                                                                    std::size_t start,
                                                                    std::size_t size) {
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    std::size_t i = start;
    std::uint64_t carry = 0;
    for (; i + 128 <= size; i += 128) {
        __m512i low = _mm512_loadu_si512(p + i);
        __m512i high = _mm512_loadu_si512(p + i + 64);
        std::uint64_t crLow = _mm512_cmpeq_epi8_mask(low, cr);
        std::uint64_t crHigh = _mm512_cmpeq_epi8_mask(high, cr);
        const __m512i least = _mm512_min_epu8(low, high);
        std::uint64_t wrong = (((crLow << 1) | carry) ^ _mm512_cmpeq_epi8_mask(low, lf)) |
                              (((crHigh << 1) | (crLow >> 63)) ^ _mm512_cmpeq_epi8_mask(high, lf)) |
                              _mm512_testn_epi8_mask(least, least);
        if (wrong != 0) break;
        carry = crHigh >> 63;
    }
    return ScalarFrom(p, start, i, size);
}

#endif

// The next CR, LF or NUL at or after `from`, or `size`: 16 bytes at a time, then byte by byte
// for the tail.
std::size_t NextSpecial(const char* p, std::size_t from, std::size_t size) {
    std::size_t i = from;
#if defined(__SSE2__)
    for (; i + 16 <= size; i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned any = Mask(block, '\r') | Mask(block, '\n') | Mask(block, '\0');
        if (any != 0) return i + static_cast<std::size_t>(__builtin_ctz(any));
    }
#endif
    while (i < size && !IsSpecial(p[i])) ++i;
    return i;
}

}  // namespace

std::vector<IrregularScan> IrregularScans() {
    std::vector<IrregularScan> scans;
#if defined(__SSE2__)
    if (__builtin_cpu_supports("avx512bw")) scans.push_back({"AVX-512", FindIrregularAvx512});
    if (__builtin_cpu_supports("avx2")) scans.push_back({"AVX2", FindIrregularAvx2});
    scans.push_back({"SSE2", FindIrregularSse2});
#endif
    scans.push_back({"byte by byte", FindIrregularScalar});
    return scans;
}

std::size_t FindIrregular(std::string_view text, std::size_t from) {
    static const auto widest = IrregularScans().front().scan;
    return widest(text.data(), from, text.size());
}

std::string NormaliseLoadedText(std::string_view raw) {
    TextBuffer buffer(raw.size());
    buffer.Append(raw.data(), raw.size());
    TextBuffer text = NormaliseFrom(std::move(buffer), FindIrregular(raw, 0));
    return std::string(text.View());
}

TextBuffer NormaliseFrom(TextBuffer raw, std::size_t first) {
    const char* p = raw.Data();
    const std::size_t size = raw.Size();
    if (first >= size) return raw;

    // Each lone break grows by one byte at most, so twice the size always suffices; pages of
    // the buffer that are never written cost nothing.
    TextBuffer out(2 * size);
    out.Append(p, first);
    for (std::size_t i = first; i < size;) {
        std::size_t special = NextSpecial(p, i, size);
        out.Append(p + i, special - i);
        if (special == size || p[special] == '\0') break;
        out.Append("\r\n", 2);
        i = special + 1;
        if (p[special] == '\r' && i < size && p[i] == '\n') ++i;
    }
    return out;
}

}  // namespace page
