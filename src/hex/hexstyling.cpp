// Field styles and marker decisions for the live colouring of record lines.
#include "hex/hexstyling.h"

#include <algorithm>

namespace kalvo {
namespace {

// The ordered style rules; only offsets below kHexStyleLimit - p reach the BadChars lookups, so
// they stay inside the 100 entries.
inline std::uint8_t styleAt(int k, char c, int lineLength, int p, const HexLineCheck& check,
                            int expected) {
    if (k == p && lineLength > 0)
        return c == ':' ? HexStyle::Colon : HexStyle::Error;
    if (p + k >= kHexStyleLimit)
        return HexStyle::Error;
    const auto field = [&](std::uint8_t style) {
        return check.BadChars[static_cast<std::size_t>(k)] ? HexStyle::Error : style;
    };
    if (k == p + 1 || k == p + 2)
        return field(HexStyle::ByteCount);
    if (k >= p + 3 && k <= p + 6)
        return field(HexStyle::Address);
    if (k == p + 7 || k == p + 8)
        return field(HexStyle::RecordType);
    if (k >= p + 9 && k < p + expected - 2)
        return field(HexStyle::Data);
    if (k == p + expected - 2 || k == p + expected - 1)
        return field(HexStyle::Checksum);
    if (k >= p + expected)
        return HexStyle::Error;
    return HexStyle::Plain;
}

} // namespace

int HexCountPairValue(std::string_view chars) {
    if (chars.empty())
        return 0;
    const int a = hexDigitValue(chars[0]);
    return chars.size() == 1 ? a : 16 * a + hexDigitValue(chars[1]);
}

int HexExpectedLength(int lineLength, int countPairValue) {
    return lineLength >= 10 ? 2 * countPairValue + 11 : lineLength;
}

std::uint8_t HexStyleAt(int k, char c, int lineLength, const HexLineCheck& check, int expected) {
    return styleAt(k, c, lineLength, check.ColonPos, check, expected);
}

bool StyleHexLine(std::string_view text, const HexLineCheck& check, int expected,
                  std::span<std::uint8_t> styles) {
    const int lineLength = static_cast<int>(text.size());
    const int n = static_cast<int>(styles.size());
    const int p = check.ColonPos;
    // Past the offset limit everything is an error, except the colon itself when it stands there.
    const int decided = std::min(n, std::max(kHexStyleLimit - p, p + 1));
    for (int k = 0; k < decided; ++k) {
        const char c = k < lineLength ? text[static_cast<std::size_t>(k)] : '\0';
        styles[static_cast<std::size_t>(k)] = styleAt(k, c, lineLength, p, check, expected);
    }
    if (decided < n)
        std::fill(styles.begin() + decided, styles.end(), HexStyle::Error);
    return lineLength > 0 && p >= 0 && p < lineLength && text[static_cast<std::size_t>(p)] != ':';
}

HexMarkerAction DecideStyledLineMarkers(int lineLength, const HexLineCheck& check,
                                        bool colonMissing, bool caretAtLineEnd, bool hideError) {
    if (lineLength <= 0)
        return HexMarkerAction::Remove;
    if (colonMissing)
        return HexMarkerAction::Add;
    if (check.Flags == 0 || (caretAtLineEnd && hideError))
        return HexMarkerAction::Remove;
    return HexMarkerAction::Add;
}

HexMarkerAction DecideRecheckedLineMarkers(int lineLength, const HexLineCheck& check) {
    return lineLength > 0 && check.Flags != 0 ? HexMarkerAction::Add : HexMarkerAction::Remove;
}

} // namespace kalvo
