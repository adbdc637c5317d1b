// The quick test for well-formed records; it never passes a line that the analyser would fault.
#include "search/plainrecord.h"

#include <array>
#include <cstdint>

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

} // namespace

bool IsPlainGoodRecord(std::string_view t, HexDataFormat format) {
    const std::size_t n = t.size();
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
