// The quick test for well-formed records; it never passes a line that the analyser would fault.
#include "search/core/plainrecord.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvo {
namespace {

// Digit values, and 0x10 for every character that is no hexadecimal digit.
constexpr std::array<std::uint8_t, 256> kDigit = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        t[static_cast<std::size_t>(c)] =
            isHexDigit(ch) ? static_cast<std::uint8_t>(hexDigitValue(ch)) : 0x10;
    }
    return t;
}();

inline unsigned digit(char c) {
    return kDigit[static_cast<unsigned char>(c)];
}

#if defined(__SSE2__)
// Digit values of 16 characters, and a mask of those that are no hexadecimal digits.
inline __m128i digitValues16(__m128i c, __m128i& bad) {
    const __m128i decimal = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    // Unsigned x <= m as min(x, m) == x.
    const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(isDecimal, isLetter), _mm_set1_epi8(-1)));
    return _mm_or_si128(_mm_and_si128(isDecimal, decimal),
                        _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// The whole test for a record of 16 data bytes, nearly every line of a program image: the 42
// digits after the colon in three loads (the last overlaps the second by six characters), so
// that every load's even lanes hold first digits of a byte.
bool isPlainGoodFullRecord(std::string_view t, HexDataFormat format) {
    if (t[0] != ':' || t[1] != '1' || t[2] != '0' || t[7] != '0' || t[8] < '0' || t[8] > '4')
        return false;
    __m128i bad = _mm_setzero_si128();
    const __m128i a =
        digitValues16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + 1)), bad);
    const __m128i b =
        digitValues16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + 17)), bad);
    const __m128i c =
        digitValues16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + 27)), bad);
    if (_mm_movemask_epi8(bad) != 0)
        return false;
    // Lanes 0 to 5 of the last load were summed with the second.
    const __m128i cNew =
        _mm_and_si128(c, _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0));
    const __m128i even = _mm_set1_epi16(0x00FF);
    const __m128i firsts = _mm_add_epi8(
        _mm_add_epi8(_mm_and_si128(a, even), _mm_and_si128(b, even)), _mm_and_si128(cNew, even));
    const __m128i seconds = _mm_add_epi8(_mm_add_epi8(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)),
                                         _mm_srli_epi16(cNew, 8));
    // Each lane holds at most three digits (45), so the byte sums are exact.
    const __m128i sf = _mm_sad_epu8(firsts, _mm_setzero_si128());
    const __m128i ss = _mm_sad_epu8(seconds, _mm_setzero_si128());
    const unsigned sumFirsts = static_cast<unsigned>(_mm_cvtsi128_si32(sf)) +
                               static_cast<unsigned>(_mm_extract_epi16(sf, 4));
    const unsigned sumSeconds = static_cast<unsigned>(_mm_cvtsi128_si32(ss)) +
                                static_cast<unsigned>(_mm_extract_epi16(ss, 4));
    if (((sumFirsts * 16 + sumSeconds) & 0xFF) != 0)
        return false;
    if (format == HexDataFormat::Words3FFF) {
        // First digits of the words' high bytes, characters 11, 15, ..., 39: lanes 10 and 14 of
        // the first load, 2, 6, 10, 14 of the second, 8 and 12 of the last. Each must be 0 to 3.
        const __m128i highA = _mm_set_epi8(0, 12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i highB = _mm_set_epi8(0, 12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0);
        const __m128i highC = _mm_set_epi8(0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i over =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(a, highA), _mm_and_si128(b, highB)),
                         _mm_and_si128(c, highC));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) != 0xFFFF)
            return false;
    }
    return true;
}
#endif

} // namespace

bool IsPlainGoodRecord(std::string_view t, HexDataFormat format) {
    const std::size_t n = t.size();
#if defined(__SSE2__)
    if (n == 43)
        return isPlainGoodFullRecord(t, format);
#endif
    if (n < 11 || t[0] != ':')
        return false;
    std::size_t count;
    if (t[1] == '0' && isHexDigit(t[2]))
        count = digit(t[2]);
    else if (t[1] == '1' && t[2] == '0')
        count = 16;
    else
        return false;
    if (n != 2 * count + 11 || t[7] != '0' || t[8] < '0' || t[8] > '4')
        return false;
    // Every pair from the byte count through the checksum is summed; any non-digit sets 0x10.
    unsigned bad = 0;
    unsigned sum = 0;
    for (std::size_t k = 1; k < n; k += 2) {
        const unsigned a = digit(t[k]);
        const unsigned b = digit(t[k + 1]);
        bad |= a | b;
        sum += a * 16 + b;
    }
    if ((bad & 0x10) || (sum & 0xFF) != 0)
        return false;
    // Data byte d sits at 9 + 2d; the odd ones are the words' high bytes, 00 to 3F for 14 bits.
    if (format == HexDataFormat::Words3FFF) {
        for (std::size_t k = 11; k < n - 2; k += 4) {
            if (digit(t[k]) > 3)
                return false;
        }
    }
    return true;
}

} // namespace kalvo
