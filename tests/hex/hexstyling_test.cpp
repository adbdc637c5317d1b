// Field styles, expected record length and marker decisions of the live colouring.
#include "hex/hexstyling.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kalvo {
namespace {

// Styles of a line as a string of digits, one per position; `extra` end-of-line positions.
std::string styleLine(const std::string& text, HexDataFormat format, int extra = 0,
                      bool* colonMissing = nullptr) {
    // An empty line gets a default-built check instead of a call to CheckHexLine.
    const auto check = text.empty() ? HexLineCheck{} : CheckHexLine(text, format);
    const int length = static_cast<int>(text.size());
    // Lines shorter than ten characters keep their own length as the expected one.
    int expected = length;
    if (length >= 10) {
        // The count pair is read from the text with the end-of-line characters appended. A count
        // that runs off the end of the text therefore reads newlines, as it would in the document.
        const std::string doc = text + std::string(static_cast<std::size_t>(extra), '\n');
        const auto from = static_cast<std::size_t>(check.ColonPos + 1);
        expected = HexExpectedLength(length, HexCountPairValue(doc.substr(from, 2)));
    }
    // One style per character plus one per end-of-line position, which StyleHexLine fills as well.
    std::vector<std::uint8_t> styles(text.size() + static_cast<std::size_t>(extra));
    const bool missing = StyleHexLine(text, check, expected, styles);
    if (colonMissing)
        *colonMissing = missing;
    std::string out;
    // Styles become digits: 0 plain, 1 colon, 2 count, 3 address, 4 type, 5 data, 6 checksum and 7
    // error, as the table below shows.
    for (auto s : styles)
        out += static_cast<char>('0' + s);
    return out;
}

// `eol` is the number of end-of-line positions after the text; `styles` holds one digit per
// position.
struct StyleCase {
    const char* name;
    std::string text;
    int eol;
    std::string styles;
    bool colonMissing;
};

// Makes gtest print a failing case by its name alone.
void PrintTo(const StyleCase& c, std::ostream* os) {
    *os << c.name;
}

class HexLineStyles : public testing::TestWithParam<StyleCase> {};

TEST_P(HexLineStyles, EveryOffsetTakesItsFieldStyle) {
    const auto& c = GetParam();
    bool missing = false;
    EXPECT_EQ(styleLine(c.text, HexDataFormat::Words3FFF, c.eol, &missing), c.styles);
    EXPECT_EQ(missing, c.colonMissing);
}

// The line is 89 characters long, with the colon at 5 and 75 zeros after the type field.
const std::string kLong = "     :FF000000" + std::string(75, '0');

INSTANTIATE_TEST_SUITE_P(
    Table, HexLineStyles,
    testing::Values(
        StyleCase{"FullRecord", ":00000001FF", 0, "12233334466", false},
        StyleCase{"EndOfLineCharsAreBeyondRecord", ":00000001FF", 2, "1223333446677", false},
        StyleCase{"LeadingSpacesArePlain", "  :00000001FF", 0, "0012233334466", false},
        StyleCase{"DataAndChecksum", ":020000000030CE", 0, "122333344555566", false},
        StyleCase{"BadHighByteCharIsError", ":02000000FF40BF", 0, "122333344557566", false},
        StyleCase{"CharsBeyondExpectedLength", ":00000001FFAB", 0, "1223333446677", false},
        StyleCase{"ShortTypedRecord", ":1", 0, "12", false},
        StyleCase{"NoColonFirstCharIsError", "0000", 0, "7223", true},
        StyleCase{"ShortLineWithLeadingSpaces", "  :00", 0, "77233", true},
        StyleCase{"JunkBeforeColonStaysPlain", "x:00000001FF", 0, "012233334466", false},
        // Byte count FF gives a huge expected length: data runs until offset + colon reach 90.
        StyleCase{"OffsetsReaching90", kLong, 0,
                  "00000"
                  "1"
                  "77"
                  "3333"
                  "44" +
                      std::string(71, '5') + "7777",
                  false},
        StyleCase{"EmptyLineEndOfLine", "", 2, "72", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Count 10 asks for only 43 characters, yet only offsets 90 and beyond are asserted to be errors.
// The first nine keep their field styles.
TEST(HexLineStyles, LineOfTwoHundredCharsIsErrorPastTheLimit) {
    const std::string line = ":10000000" + std::string(191, '0');
    const std::string styles = styleLine(line, HexDataFormat::Words3FFF);
    ASSERT_EQ(styles.size(), 200u);
    EXPECT_EQ(styles.substr(0, 9), "122333344");
    EXPECT_EQ(styles.substr(90), std::string(110, '7'));
}

// The per-line buffer is an optimisation of the per-offset rules: both must always agree.
TEST(HexLineStyles, LineBufferMatchesPerOffsetDecision) {
    // The fixed seed makes any failing line reproducible. The doubled space in the alphabet makes
    // spaces more common, and G, f and x add bad or lower-case digits.
    std::mt19937 rng(7);
    const std::string alphabet = ":  0123456789ABCDEFGfx";
    for (int round = 0; round < 3000; ++round) {
        std::string line;
        const int length = static_cast<int>(rng() % 120);
        if (rng() % 2)
            line = std::string(rng() % 12, ' ') + ":";
        while (static_cast<int>(line.size()) < length)
            line += alphabet[rng() % alphabet.size()];
        const auto check =
            line.empty() ? HexLineCheck{} : CheckHexLine(line, HexDataFormat::WordsFFFF);
        // The expected lengths run from -20 to 59, so they include negatives and values unrelated
        // to the line. The two functions must agree even then.
        const int expected = static_cast<int>(rng() % 80) - 20;
        std::vector<std::uint8_t> styles(line.size() + 2);
        StyleHexLine(line, check, expected, styles);
        for (std::size_t k = 0; k < styles.size(); ++k) {
            // Positions past the text are compared as newline characters, matching the two extra
            // slots.
            const char c = k < line.size() ? line[k] : '\n';
            ASSERT_EQ(styles[k], HexStyleAt(static_cast<int>(k), c, static_cast<int>(line.size()),
                                            check, expected))
                << "line '" << line << "' offset " << k;
        }
    }
}

// Beyond short lines, the expected length is 11 plus two characters per counted byte. "00" gives
// 11, "10" (16) gives 43 and "1f" (31) gives 73. "G0" reads as 256 and gives 523, and a lone "1"
// reads as 1 and gives 13.
TEST(HexExpectedLength, ReadsTheByteCountAsItStands) {
    struct Case {
        int length;
        std::string chars;
        int expected;
    };
    const Case cases[] = {
        {9, "10", 9},                                     // short lines use their own length
        {10, "00", 11},   {43, "10", 43},  {20, "1", 13}, // document ends after one character
        {20, "", 11},     {20, "G0", 523},                // G counts 16
        {20, "  ", -771}, {20, "1f", 73},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexExpectedLength(c.length, HexCountPairValue(c.chars)), c.expected)
            << c.length << " '" << c.chars << "'";
}

// From the cases: a good line loses its marker. A bad one gains it, unless the caret is at the end
// and hiding is on. A missing colon adds it regardless, and an empty line always removes it.
TEST(HexMarkerDecision, StyledLineFollowsHideRuleUnlessColonMissing) {
    HexLineCheck good;
    HexLineCheck bad;
    // One flag is enough to make a check bad.
    bad.Flags = HexError::ChecksumMismatch;
    struct Case {
        int length;
        const HexLineCheck* check;
        bool colonMissing, caretAtEnd, hide;
        HexMarkerAction action;
    };
    using A = HexMarkerAction;
    const Case cases[] = {
        {11, &good, false, false, false, A::Remove}, {11, &bad, false, false, false, A::Add},
        {11, &bad, false, true, false, A::Add},      {11, &bad, false, false, true, A::Add},
        {11, &bad, false, true, true, A::Remove},    {3, &bad, true, true, true, A::Add},
        {0, &good, false, true, true, A::Remove},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideStyledLineMarkers(c.length, *c.check, c.colonMissing, c.caretAtEnd, c.hide),
                  c.action)
            << c.length << c.colonMissing << c.caretAtEnd << c.hide;
    // A rechecked line ignores caret and hiding: bad adds and good removes. A length of zero
    // removes even when the check is bad.
    EXPECT_EQ(DecideRecheckedLineMarkers(11, bad), A::Add);
    EXPECT_EQ(DecideRecheckedLineMarkers(11, good), A::Remove);
    EXPECT_EQ(DecideRecheckedLineMarkers(0, bad), A::Remove);
}

} // namespace
} // namespace kalvo
