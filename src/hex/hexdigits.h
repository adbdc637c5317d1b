// Hexadecimal digits read by table: whole-file passes read every record's digits, and a table
// keeps that to a few loads per record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kalvo {

// Digit values by character, -1 for anything but a hexadecimal digit.
inline constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int c = 0; c < 10; ++c)
        t[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
        t[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
    }
    return t;
}();

// The byte of the two digits at p, or a negative value.
inline int HexByteAt(const char* p) {
    const int hi = kHexValue[static_cast<unsigned char>(p[0])];
    const int lo = kHexValue[static_cast<unsigned char>(p[1])];
    return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}

} // namespace kalvo
