// The record analyser and its diagnostic text, on the example lines and on random records.
#include "hex/hexdiagnostics.h"
#include "hex/hexline.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kalvo {
namespace {

constexpr auto F3FFF = HexDataFormat::Words3FFF;
constexpr auto FFFFF = HexDataFormat::WordsFFFF;

std::vector<int> markedOffsets(const HexLineCheck& c) {
    std::vector<int> out;
    for (int k = 0; k < static_cast<int>(c.BadChars.size()); ++k) {
        if (c.BadChars[k])
            out.push_back(k);
    }
    return out;
}

struct LineCase {
    const char* name;
    std::string line;
    HexDataFormat format;
    HexErrorFlags flags;
    int colonPos;
    std::vector<int> marks;
    int checksum;
};

class CheckHexLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(CheckHexLineTable, FlagsColonMarksAndChecksum) {
    const LineCase& c = GetParam();
    const HexLineCheck r = CheckHexLine(c.line, c.format);
    EXPECT_EQ(r.Flags, c.flags);
    EXPECT_EQ(r.ColonPos, c.colonPos);
    EXPECT_EQ(markedOffsets(r), c.marks);
    EXPECT_EQ(r.Checksum, c.checksum);
}

using namespace HexError;

// A good record padded with spaces to 97 characters; one more blank makes it too long to analyse.
const std::string k97 = std::string(10, ' ') + ":00000001FF" + std::string(76, ' ');

INSTANTIATE_TEST_SUITE_P(
    ExampleLines, CheckHexLineTable,
    ::testing::Values(
        LineCase{"EndRecord", ":00000001FF", F3FFF, 0, 0, {}, 0xFF},
        LineCase{"EndRecordWrongSum", ":00000001FE", F3FFF, ChecksumMismatch, 0, {}, 0xFF},
        LineCase{"HighByte40Under16Bit", ":02000000FF40BF", FFFFF, 0, 0, {}, 0xBF},
        LineCase{"HighByte40Under14Bit", ":02000000FF40BF", F3FFF, BadHighByte, 0, {11}, 0xBF},
        LineCase{"RecordType05", ":00000005FB", F3FFF, BadRecordType, 0, {8}, 0xFB},
        LineCase{"ExtendedLinearAddress", ":020000040030CA", F3FFF, 0, 0, {}, 0xCA},
        LineCase{"ExtendedAddressHigh40", ":020000040040BA", F3FFF, BadHighByte, 0, {11}, 0xBA},
        LineCase{"LeadingSpaces", "  :00000001FF", F3FFF, 0, 2, {}, 0xFF},
        LineCase{"JunkBeforeColon", "x:00000001FF", F3FFF, JunkBeforeColon, 1, {}, 0xFF},
        LineCase{"ColonBeyondOffset10",
                 std::string(11, ' ') + ":00000001FF",
                 F3FFF,
                 LongerThanCount,
                 11,
                 {},
                 0},
        LineCase{"JunkAndColonBeyond10",
                 "xxxxxxxxxxx:00000001FF",
                 F3FFF,
                 JunkBeforeColon | LongerThanCount,
                 11,
                 {},
                 0},
        LineCase{"ShortNoMarks", ":10000000", F3FFF, TooShort, 0, {}, 0},
        LineCase{"ShortOddLength", ":10000", F3FFF, TooShort, 0, {}, 0},
        LineCase{"ShortBadCountDigit", ":0G", F3FFF, TooShort, 0, {2}, 0},
        LineCase{"ShortHalfCount", ":1", F3FFF, TooShort, 0, {}, 0},
        LineCase{"ShortCount1X", ":1A", F3FFF, TooShort, 0, {1, 2}, 0},
        LineCase{"ShortTypeChecked", ":00000009", F3FFF, TooShort, 0, {8}, 0},
        // The short path takes the colon to be at offset 0 even behind leading spaces.
        LineCase{"ShortLeadingSpaces", "  :00", F3FFF, TooShort, 0, {1}, 0},
        LineCase{
            "ShortAfterColonSearch", "abcdef:0000", F3FFF, JunkBeforeColon | TooShort, 6, {}, 0},
        LineCase{"NoColon", "00000001FF", F3FFF, NoColon, 0, {}, 0},
        LineCase{"NinetyEightChars", k97 + " ", F3FFF, LongerThanCount, 0, {}, 0},
        LineCase{"NinetySevenAnalysed", k97 + "\r\n", F3FFF, 0, 10, {}, 0xFF},
        // A bad count is not summed, so an all-zero record sums to 00.
        LineCase{"CountTooBig11",
                 ":11000000000000000000000000000000000000000000",
                 F3FFF,
                 BadByteCount,
                 0,
                 {1, 2},
                 0},
        LineCase{
            "CountTooBig1F", ":1F000000FF", F3FFF, BadByteCount | ChecksumMismatch, 0, {1, 2}, 0},
        LineCase{"TrailingSpaces", ":00000001FF   ", F3FFF, 0, 0, {}, 0xFF},
        LineCase{"TrailingTab", ":00000001FF\t", F3FFF, LongerThanCount, 0, {}, 0},
        LineCase{"CrLfAnywhere", ":0000\r0001F\nF\r\n", F3FFF, 0, 0, {}, 0xFF},
        LineCase{"LowerCase", ":02000000ff3fc0", F3FFF, 0, 0, {}, 0xC0},
        // G0 is 256, which is 0 modulo 256, so the sum still matches.
        LineCase{"BadLowByte", ":02000000G03FBF", F3FFF, BadLowByte, 0, {9}, 0xBF},
        LineCase{
            "BadAddressChar", ":0000X001FF", F3FFF, BadAddress | ChecksumMismatch, 0, {5}, 0xEF},
        LineCase{"BadChecksumChar",
                 ":00000001FZ",
                 F3FFF,
                 BadChecksumChar | ChecksumMismatch,
                 0,
                 {10},
                 0xFF},
        LineCase{"Shorter", ":0200000012", F3FFF, ShorterThanCount | ChecksumMismatch, 0, {}, 0xFE},
        // Even record length: the pair at end-3 is summed and judged as the checksum, and the
        // unjudged pair at end-1 (one character) is what gets compared.
        LineCase{"EvenLengthShorter",
                 ":02000000123",
                 F3FFF,
                 ShorterThanCount | ChecksumMismatch,
                 0,
                 {},
                 0xEC},
        LineCase{"Longer", ":00000001FF00", F3FFF, LongerThanCount, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckHexLine, NonHexCharactersCountAsSignedCodeMinus55) {
    EXPECT_EQ(hexDigitValue('G'), 16);
    EXPECT_EQ(hexDigitValue(' '), -23);
    EXPECT_EQ(hexDigitValue(static_cast<char>(0xC0)), -64 - 55);
    // A checksum field of "0G" is 16, and the sum of :00000001 is FF, so it cannot match even
    // though 0G is not a valid byte.
    const HexLineCheck r = CheckHexLine(":000000010G", F3FFF);
    EXPECT_EQ(r.Flags, BadChecksumChar | ChecksumMismatch);
}

TEST(CheckHexLine, RandomGoodRecordsPassAndAWrongChecksumDigitIsCaught) {
    std::mt19937 rng(20261215);
    auto hex2 = [](int v) {
        static const char d[] = "0123456789ABCDEF";
        return std::string{d[(v >> 4) & 15], d[v & 15]};
    };
    for (int iteration = 0; iteration < 5000; ++iteration) {
        const int count = static_cast<int>(rng() % 17);
        const int address = static_cast<int>(rng() % 65536);
        const int type = static_cast<int>(rng() % 5);
        std::vector<int> bytes{count, address >> 8, address & 0xFF, type};
        for (int b = 0; b < count; ++b) {
            const int word = static_cast<int>(rng() % 0x4000);
            bytes.push_back(b % 2 == 0 ? word & 0xFF : word >> 8);
        }
        int sum = 0;
        std::string line = ":";
        for (int b : bytes) {
            sum += b;
            line += hex2(b);
        }
        const int checksum = (0x100 - (sum & 0xFF)) & 0xFF;
        line += hex2(checksum);
        if (rng() % 2)
            std::transform(line.begin(), line.end(), line.begin(), ::tolower);

        for (HexDataFormat f : {F3FFF, FFFFF}) {
            const HexLineCheck good = CheckHexLine(line, f);
            ASSERT_EQ(good.Flags, 0u) << line;
            ASSERT_EQ(good.Checksum, checksum) << line;
            ASSERT_TRUE(DescribeHexLine(good).empty());
        }

        std::string broken = line;
        char& last = broken.back();
        const char original = static_cast<char>(::toupper(last));
        static const char digits[] = "0123456789ABCDEF";
        char replacement;
        do {
            replacement = digits[rng() % 16];
        } while (replacement == original);
        last = replacement;
        const HexLineCheck bad = CheckHexLine(broken, F3FFF);
        ASSERT_EQ(bad.Flags, ChecksumMismatch) << broken;
        ASSERT_EQ(bad.Checksum, checksum) << broken;
    }
}

struct DescribeCase {
    const char* name;
    HexErrorFlags flags;
    std::vector<int> marks;
    int checksum;
    std::string text;
};

class DescribeHexLineTable : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeHexLineTable, Text) {
    const DescribeCase& c = GetParam();
    HexLineCheck check;
    check.Flags = c.flags;
    check.Checksum = static_cast<std::uint8_t>(c.checksum);
    for (int k : c.marks)
        check.BadChars[k] = true;
    EXPECT_EQ(DescribeHexLine(check), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, DescribeHexLineTable,
    ::testing::Values(
        DescribeCase{"MarksWinOverEverything",
                     TooShort | BadAddress,
                     {99},
                     0,
                     "В строке есть недопустимый символ!"},
        DescribeCase{"TooShortWins",
                     TooShort | JunkBeforeColon | LongerThanCount,
                     {},
                     0,
                     "В строке недостаточно данных"},
        DescribeCase{"JunkWinsOverLonger",
                     JunkBeforeColon | LongerThanCount,
                     {},
                     0,
                     "Перед двоеточием начинающим строку, есть недопустимый символ"},
        DescribeCase{"NoColon", NoColon, {}, 0, "В строке не найдено двоеточие"},
        DescribeCase{"ByteCountBeforeShorter",
                     BadByteCount | ShorterThanCount,
                     {},
                     0,
                     "Недопустимый символ в области числа байт"},
        DescribeCase{"ShorterAlone",
                     ShorterThanCount | ChecksumMismatch,
                     {},
                     0,
                     "Длина строки меньше предполагаемой"},
        DescribeCase{"ChecksumText",
                     ChecksumMismatch,
                     {},
                     0xFF,
                     "Ошибка в контрольной сумме (текущая КС — FFH)"},
        DescribeCase{"ChecksumPadded",
                     ChecksumMismatch,
                     {},
                     0x0A,
                     "Ошибка в контрольной сумме (текущая КС — 0AH)"},
        DescribeCase{"ChecksumHiddenByAddress",
                     ChecksumMismatch | BadAddress,
                     {},
                     0x12,
                     "Ошибка в области адреса"},
        DescribeCase{"LongerThenChecksum",
                     LongerThanCount | ChecksumMismatch,
                     {},
                     0x01,
                     "Длина строки больше предполагаемой\n"
                     "Ошибка в контрольной сумме (текущая КС — 01H)"},
        DescribeCase{"AllAccumulated",
                     LongerThanCount | BadAddress | BadRecordType | BadHighByte | BadLowByte |
                         BadChecksumChar | ChecksumMismatch,
                     {},
                     0,
                     "Длина строки больше предполагаемой\nОшибка в области адреса\n"
                     "Ошибка в области типа данных\nНедопустимый символ в старшем байте данных\n"
                     "Недопустимый символ в младшем байте данных\n"
                     "Недопустимый символ в контрольной сумме"},
        DescribeCase{"ChecksumCharAndMismatch",
                     BadChecksumChar | ChecksumMismatch,
                     {},
                     0xC3,
                     "Недопустимый символ в контрольной сумме\n"
                     "Ошибка в контрольной сумме (текущая КС — C3H)"},
        DescribeCase{"HighBitsIgnored", 0x1000, {}, 0, ""}, DescribeCase{"Nothing", 0, {}, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeHexLine, RealLines) {
    EXPECT_EQ(DescribeHexLine(CheckHexLine(":00000001FE", F3FFF)),
              "Ошибка в контрольной сумме (текущая КС — FFH)");
    EXPECT_EQ(DescribeHexLine(CheckHexLine(":00000005FB", F3FFF)),
              "В строке есть недопустимый символ!");
}

} // namespace
} // namespace kalvo
