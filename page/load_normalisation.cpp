#include "page/load_normalisation.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace page {
namespace {

bool IsSpecial(char c) { return c == '\r' || c == '\n' || c == '\0'; }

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
unsigned Mask(__m128i block, char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}

// Skips 16-byte blocks in which every CR is followed by LF and every LF follows a CR, and no
// NUL stands; the scalar scan then starts one byte before the first block that does not.
std::size_t FindIrregular(const char* p, std::size_t size) {
    std::size_t i = 0;
    unsigned carry = 0;  // the previous block ended with a CR
    for (; i + 16 <= size; i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        unsigned cr = Mask(block, '\r');
        unsigned lf = Mask(block, '\n');
        unsigned nul = Mask(block, '\0');
        unsigned expectedLf = ((cr << 1) | carry) & 0xFFFFu;
        if (((expectedLf ^ lf) | nul) != 0) break;
        carry = cr >> 15;
    }
    std::size_t from = i;
    if (from > 0 && p[from - 1] == '\r') --from;
    return FindIrregularScalar(p, from, size);
}
#else
std::size_t FindIrregular(const char* p, std::size_t size) {
    return FindIrregularScalar(p, 0, size);
}
#endif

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

std::string NormaliseLoadedText(std::string raw) {
    const char* p = raw.data();
    const std::size_t size = raw.size();
    std::size_t first = FindIrregular(p, size);
    if (first == size) return raw;

    std::string out;
    out.reserve(size + size / 8);
    out.append(p, first);
    for (std::size_t i = first; i < size;) {
        std::size_t special = NextSpecial(p, i, size);
        out.append(p + i, special - i);
        if (special == size || p[special] == '\0') break;
        out.append("\r\n");
        i = special + 1;
        if (p[special] == '\r' && i < size && p[i] == '\n') ++i;
    }
    return out;
}

}  // namespace page
