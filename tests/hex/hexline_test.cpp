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

// Collects the offsets of every marked character in ascending order, so a table row can list them
// as plain numbers.
std::vector<int> markedOffsets(const HexLineCheck& c) {
    std::vector<int> out;
    for (int k = 0; k < static_cast<int>(c.BadChars.size()); ++k) {
        if (c.BadChars[k])
            out.push_back(k);
    }
    return out;
}

// One expected result of CheckHexLine: flags, where the colon was taken to be, the marked
// character offsets and the checksum the record's bytes call for.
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
    // Checksum is the value the summed bytes require, not the digits written, as EndRecordWrongSum
    // shows with FE written and FF expected.
    EXPECT_EQ(r.Checksum, c.checksum);
}

using namespace HexError;

// A good record padded with spaces to 97 characters; one more blank makes it too long to analyse.
const std::string k97 = std::string(10, ' ') + ":00000001FF" + std::string(76, ' ');

// Offsets count from the line's first character: with the colon at 0, count digits are 1 and 2,
// address 3 to 6, type 7 and 8, data from 9, so in :02000000FF40BF the high byte 40 starts at 11;
// its checksum is 0x100 minus the low byte of 02+FF+40 = 0x141, that is BF.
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

// So in :0000X001FF the pair X0 counts as 33*16 = 528; with type 01 the sum is 529, which is 0x11
// modulo 256, and the checksum called for is 0xEF.
TEST(CheckHexLine, NonHexCharactersCountAsSignedCodeMinus55) {
    EXPECT_EQ(hexDigitValue('G'), 16);
    EXPECT_EQ(hexDigitValue(' '), -23);
    // 'G' is 71 - 55, a space 32 - 55, and the byte 0xC0 read as a signed char is -64.
    EXPECT_EQ(hexDigitValue(static_cast<char>(0xC0)), -64 - 55);
    // A checksum field of "0G" is 16, and the sum of :00000001 is FF, so it cannot match even
    // though 0G is not a valid byte.
    const HexLineCheck r = CheckHexLine(":000000010G", F3FFF);
    EXPECT_EQ(r.Flags, BadChecksumChar | ChecksumMismatch);
}

TEST(CheckHexLine, RandomGoodRecordsPassAndAWrongChecksumDigitIsCaught) {
    // A fixed seed makes the 5000 records the same on every run.
    std::mt19937 rng(20261215);
    auto hex2 = [](int v) {
        static const char d[] = "0123456789ABCDEF";
        return std::string{d[(v >> 4) & 15], d[v & 15]};
    };
    for (int iteration = 0; iteration < 5000; ++iteration) {
        // Counts up to 16, types 0 to 4 and words below 0x4000 stored low byte first, so each
        // record is sound under both formats.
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
        // Half the records are lower-cased to show that case makes no difference.
        if (rng() % 2)
            std::transform(line.begin(), line.end(), line.begin(), ::tolower);

        for (HexDataFormat f : {F3FFF, FFFFF}) {
            const HexLineCheck good = CheckHexLine(line, f);
            ASSERT_EQ(good.Flags, 0u) << line;
            ASSERT_EQ(good.Checksum, checksum) << line;
            // A sound record produces no diagnostic text.
            ASSERT_TRUE(DescribeHexLine(good).empty());
        }

        std::string broken = line;
        char& last = broken.back();
        // original is upper-cased so that a lower-case last digit is never swapped for its
        // upper-case twin, which would leave the value unchanged.
        const char original = static_cast<char>(::toupper(last));
        static const char digits[] = "0123456789ABCDEF";
        char replacement;
        do {
            replacement = digits[rng() % 16];
        } while (replacement == original);
        last = replacement;
        const HexLineCheck bad = CheckHexLine(broken, F3FFF);
        // Changing only the last digit breaks just the comparison; Checksum still reports the
        // value the bytes call for, not the digits now written.
        ASSERT_EQ(bad.Flags, ChecksumMismatch) << broken;
        ASSERT_EQ(bad.Checksum, checksum) << broken;
    }
}

// A literal transcription of the analyser's rules, kept simple on purpose, to compare against.
struct RefVerdict {
    // first and second say whether each character of the pair being judged is to be marked.
    bool first = false, second = false;
};
bool refHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
int refDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return static_cast<signed char>(c) - 55;
}
enum class RefRule { Count, Hex, Type, High14 };
// Judges the pair at k, the second character only if there is one: Count takes 0 then any hex
// digit, or 10, and a 1 followed by anything else marks both; Type takes 00 to 04, and High14 a
// first digit 0 to 3.
RefVerdict refJudge(RefRule rule, const std::string& t, int k, bool hasSecond) {
    RefVerdict v;
    const char a = t[k];
    const char b = hasSecond ? t[k + 1] : '\0';
    switch (rule) {
    case RefRule::Count:
        if (a == '1') {
            if (hasSecond && b != '0')
                v.first = v.second = true;
        } else if (a == '0') {
            v.second = hasSecond && !refHex(b);
        } else {
            v.first = true;
        }
        break;
    case RefRule::Hex:
        v.first = !refHex(a);
        v.second = hasSecond && !refHex(b);
        break;
    case RefRule::Type:
        v.first = a != '0';
        v.second = hasSecond && !(b >= '0' && b <= '4');
        break;
    case RefRule::High14:
        v.first = !(a >= '0' && a <= '3');
        v.second = hasSecond && !refHex(b);
        break;
    }
    return v;
}
// On a short line only count, address and type are judged, pairs taken from one past s up to last.
void refShort(const std::string& t, int s, int last, HexLineCheck& r) {
    if (last <= s)
        return;
    for (int k = s + 1; k <= last; k += 2) {
        const int rr = k - s;
        RefRule rule;
        if (rr == 1)
            rule = RefRule::Count;
        else if (rr == 3 || rr == 5)
            rule = RefRule::Hex;
        else if (rr == 7)
            rule = RefRule::Type;
        else
            continue;
        const RefVerdict v = refJudge(rule, t, k, k + 1 <= last);
        if (v.first)
            r.BadChars[k] = true;
        if (v.second)
            r.BadChars[k + 1] = true;
    }
}
// Checks run in order; each early return keeps the flags set so far and leaves Checksum and
// ColonPos at their defaults, which the table rows expect to be zero.
HexLineCheck refCheck(const std::string& text, HexDataFormat format) {
    HexLineCheck r;
    std::string t;
    // CR and LF are dropped wherever they stand before any length is measured, as the CrLfAnywhere
    // row shows.
    for (char c : text)
        if (c != '\r' && c != '\n')
            t += c;
    const int n = static_cast<int>(t.size());
    // 98 or more characters are not analysed at all, not even searched for a colon.
    if (n >= 98) {
        r.Flags = HexError::LongerThanCount;
        return r;
    }
    if (t.find(':') == std::string::npos) {
        r.Flags = HexError::NoColon;
        return r;
    }
    const auto b = t.find_first_not_of(' ');
    const auto e = t.find_last_not_of(' ');
    // The first short test measures from the first to the last non-blank yet judges from offset 0,
    // so in "  :00" the second space is taken as the first count digit and marked at offset 1.
    if (e - b + 1 <= 10) {
        r.Flags = HexError::TooShort;
        refShort(t, 0, n - 1, r);
        return r;
    }
    int p = 0;
    for (; t[p] != ':'; ++p)
        if (t[p] != ' ')
            r.Flags |= HexError::JunkBeforeColon;
    r.ColonPos = p;
    // A colon past offset 10 leaves nothing to judge; the line is called longer than its count.
    if (p > 10) {
        r.Flags |= HexError::LongerThanCount;
        return r;
    }
    const int end = static_cast<int>(e) + 1;
    // a is the length from the colon to the last non-blank; a record with no data needs 11.
    const int a = end - p;
    if (a <= 10) {
        r.Flags |= HexError::TooShort;
        refShort(t, p, end - 1, r);
        return r;
    }
    int s = 0;
    const RefVerdict count = refJudge(RefRule::Count, t, p + 1, true);
    if (!count.first && !count.second) {
        // A good count starts s at its negative, so subtracting each later pair leaves the
        // checksum due; the expected length is colon, two count, four address, two type, 2*nb data
        // and two checksum characters.
        const int nb = refDigit(t[p + 1]) * 16 + refDigit(t[p + 2]);
        s = ((0 - nb) % 256 + 256) % 256;
        const int expected = 2 * nb + 11;
        // A line longer than its count is judged no further and keeps Checksum zero, as in the
        // Longer row.
        if (a > expected) {
            r.Flags |= HexError::LongerThanCount;
            return r;
        }
        if (a < expected)
            r.Flags |= HexError::ShorterThanCount;
    } else {
        // A bad count marks both its digits and stays out of the sum.
        r.Flags |= HexError::BadByteCount;
        r.BadChars[p + 1] = r.BadChars[p + 2] = true;
    }
    int last = 0;
    for (int i = p + 3; i <= end - 1; i += 2) {
        const int rr = i - p;
        // hasSecond looks at the whole line, not at end, so the second character of the last pair
        // may be a trailing blank.
        const bool hasSecond = i + 1 < n;
        const int v = hasSecond ? 16 * refDigit(t[i]) + refDigit(t[i + 1]) : refDigit(t[i]);
        last = v;
        // Pairs up to end-3 are summed and the checksum pair is not; with an odd length from the
        // colon the checksum starts at end-2, with an even length the pair at end-3 is summed and
        // judged as the checksum and the lone character at end-1 becomes last.
        if (i <= end - 3)
            s = ((s - v) % 256 + 256) % 256;
        RefRule rule;
        HexErrorFlags flag;
        if (rr == 3 || rr == 5) {
            rule = RefRule::Hex;
            flag = HexError::BadAddress;
        } else if (rr == 7) {
            rule = RefRule::Type;
            flag = HexError::BadRecordType;
        } else if (rr >= 9 && i < end - 3) {
            // Data bytes go low then high, so the second byte of each word is the high one and,
            // under Words3FFF, must start with 0 to 3.
            const bool high = ((rr - 9) / 2) % 2 == 1;
            rule = high && format == HexDataFormat::Words3FFF ? RefRule::High14 : RefRule::Hex;
            flag = high ? HexError::BadHighByte : HexError::BadLowByte;
        } else if (i == end - 3 || i == end - 2) {
            rule = RefRule::Hex;
            flag = HexError::BadChecksumChar;
        } else {
            continue;
        }
        const RefVerdict verdict = refJudge(rule, t, i, hasSecond);
        if (verdict.first || verdict.second)
            r.Flags |= flag;
        if (verdict.first)
            r.BadChars[i] = true;
        if (verdict.second)
            r.BadChars[i + 1] = true;
    }
    // last is the final pair read, the written checksum on a full line; s, the checksum the summed
    // bytes call for, is returned either way.
    if (s != last)
        r.Flags |= HexError::ChecksumMismatch;
    r.Checksum = static_cast<std::uint8_t>(s);
    return r;
}

// Random lines near the record shape, with every kind of odd character (8-bit letters, NUL,
// tabs, CR and LF inside the line), must give exactly what the step-by-step rules give.
TEST(CheckHexLine, AgreesWithTheStepByStepRulesOnRandomLines) {
    std::mt19937 rng(7);
    const std::string common = "0123456789ABCDEFabcdef";
    const char odd[] = {' ',
                        ':',
                        'G',
                        'x',
                        '\t',
                        '\0',
                        '\r',
                        '\n',
                        '1',
                        '0',
                        static_cast<char>(0x80),
                        static_cast<char>(0xC0),
                        static_cast<char>(0xC8),
                        static_cast<char>(0xC9),
                        static_cast<char>(0xFF)};
    for (int iteration = 0; iteration < 200000; ++iteration) {
        std::string line;
        const int lead = static_cast<int>(rng() % 4);
        for (int k = 0; k < lead; ++k)
            line += ' ';
        line += ':';
        const int length = static_cast<int>(rng() % 60);
        for (int k = 0; k < length; ++k) {
            // About one character in six comes from the odd set, the rest are hex digits of either
            // case.
            line += rng() % 6 == 0 ? odd[rng() % sizeof odd] : common[rng() % common.size()];
        }
        if (rng() % 4 == 0)
            line += std::string(rng() % 4, ' ');
        // Now and then up to 59 zeros are added, enough to push some lines past 97 characters.
        if (rng() % 50 == 0)
            line += std::string(rng() % 60, '0');
        for (HexDataFormat f : {F3FFF, FFFFF}) {
            const HexLineCheck got = CheckHexLine(line, f);
            const HexLineCheck want = refCheck(line, f);
            // Every field must agree under both formats; PrintToString shows NUL and 8-bit
            // characters in a readable form.
            ASSERT_EQ(got.Flags, want.Flags) << testing::PrintToString(line);
            ASSERT_EQ(got.ColonPos, want.ColonPos) << testing::PrintToString(line);
            ASSERT_EQ(got.Checksum, want.Checksum) << testing::PrintToString(line);
            ASSERT_EQ(markedOffsets(got), markedOffsets(want)) << testing::PrintToString(line);
        }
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
    // The check is built by hand, so any mix of flags, marks and checksum can be tested without a
    // line that yields it.
    HexLineCheck check;
    check.Flags = c.flags;
    check.Checksum = static_cast<std::uint8_t>(c.checksum);
    for (int k : c.marks)
        check.BadChars[k] = true;
    EXPECT_EQ(DescribeHexLine(check), c.text);
}

// The rows fix the order of messages: any marked character wins alone, then too short, then junk
// before the colon over too long, and a bad count over shorter; a field error hides a checksum
// mismatch, while too long, field and checksum character messages pile up one per line, and the
// mismatch text gives the checksum due as two upper-case digits and H; unknown bits give no text.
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
        DescribeCase{"ChecksumHiddenByRecordType",
                     ChecksumMismatch | BadRecordType,
                     {},
                     0x12,
                     "Ошибка в области типа данных"},
        DescribeCase{"ChecksumHiddenByHighByte",
                     ChecksumMismatch | BadHighByte,
                     {},
                     0x12,
                     "Недопустимый символ в старшем байте данных"},
        DescribeCase{"ChecksumHiddenByLowByte",
                     ChecksumMismatch | BadLowByte,
                     {},
                     0x12,
                     "Недопустимый символ в младшем байте данных"},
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
    // FE is written where FF is due, and the message names FF, the value the bytes call for.
    EXPECT_EQ(DescribeHexLine(CheckHexLine(":00000001FE", F3FFF)),
              "Ошибка в контрольной сумме (текущая КС — FFH)");
    // Type 05 marks offset 8, so the marked-character message replaces the record type message.
    EXPECT_EQ(DescribeHexLine(CheckHexLine(":00000005FB", F3FFF)),
              "В строке есть недопустимый символ!");
}

} // namespace
} // namespace kalvo
