// Judges one line of text as an Intel HEX record of PIC program memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kalvo {

using HexErrorFlags = std::uint32_t;

// The error bits of HexErrorFlags; 0 means a good record.
namespace HexError {
enum : HexErrorFlags {
    TooShort = 0x001,
    JunkBeforeColon = 0x002,
    NoColon = 0x004,
    BadByteCount = 0x008,
    ShorterThanCount = 0x010,
    LongerThanCount = 0x020,
    BadAddress = 0x040,
    BadRecordType = 0x080,
    BadHighByte = 0x100,
    BadLowByte = 0x200,
    BadChecksumChar = 0x400,
    ChecksumMismatch = 0x800,
};
} // namespace HexError

// Width of the program words held in the data bytes. The setting stores a byte: 0 is 14-bit,
// any other value 16-bit.
enum class HexDataFormat : std::uint8_t { Words3FFF = 0, WordsFFFF = 1 };

constexpr HexDataFormat hexDataFormatFromSetting(std::uint8_t value) {
    return value == 0 ? HexDataFormat::Words3FFF : HexDataFormat::WordsFFFF;
}

// Lines of this many characters (CR and LF not counted) or more are never analysed field by field.
constexpr int kMaxHexLineLength = 98;

struct HexLineCheck {
    HexErrorFlags Flags = 0;
    std::int32_t ColonPos = 0;
    std::array<bool, 100> BadChars{};
    std::uint8_t Checksum = 0;
};

// The text may hold CR and LF anywhere; they are removed before anything is counted.
HexLineCheck CheckHexLine(std::string_view text, HexDataFormat format);

// Marks the wrong characters of the first fields of a line too short for the full check.
// `text` is the line without CR and LF; `colon` is where the record is taken to start.
void CheckShortHexLine(std::string_view text, int colon, int last, HexLineCheck& result);

// Value of a character as a digit of a pair: 0-15 for hexadecimal digits, otherwise the
// character code read as signed 8-bit minus 55 (so 'G' is 16 and a space -23).
constexpr int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return static_cast<int>(static_cast<signed char>(c)) - 55;
}

constexpr bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace kalvo
