// The record analyser and its diagnostic text on any line of up to 200 bytes: marks stay inside
// the line, flags come only in the combinations the analyser can produce, a bad line always has
// something to say, and the 16-bit format never finds more than the 14-bit one.
#include "fuzzcheck.h"
#include "hex/hexdiagnostics.h"
#include "hex/hexline.h"
#include "search/core/plainrecord.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kalvo {
namespace {

using namespace HexError;

constexpr HexErrorFlags kAllFlags = 0xFFF;
// The bits the field-by-field pass sets; they need the whole check to have run.
constexpr HexErrorFlags kFieldFlags =
    BadAddress | BadRecordType | BadHighByte | BadLowByte | BadChecksumChar | ChecksumMismatch;

int markCount(const HexLineCheck& c, int from = 0, int to = 99) {
    int n = 0;
    for (int k = from; k <= to && k < 100; ++k)
        n += c.BadChars[static_cast<std::size_t>(k)];
    return n;
}

// What the line is, told from the text alone.
struct Shape {
    std::string t;             // without CR and LF
    int n = 0;                 // its length
    int colon = -1;            // first colon
    bool junk = false;         // something other than a space before it
    int end = 0;               // one past the last non-space
    bool trimmedShort = false; // 10 characters or fewer without blanks at either end
};

Shape shapeOf(std::string_view text) {
    Shape s;
    for (char c : text)
        if (c != '\r' && c != '\n')
            s.t += c;
    s.n = static_cast<int>(s.t.size());
    const auto colon = s.t.find(':');
    s.colon = colon == std::string::npos ? -1 : static_cast<int>(colon);
    for (int k = 0; k < s.colon; ++k)
        s.junk = s.junk || s.t[static_cast<std::size_t>(k)] != ' ';
    const auto last = s.t.find_last_not_of(' ');
    s.end = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
    const auto first = s.t.find_first_not_of(' ');
    s.trimmedShort = first == std::string::npos || s.end - static_cast<int>(first) <= 10;
    return s;
}

void checkDiagnostic(const HexLineCheck& c) {
    const std::string text = DescribeHexLine(c);
    if (c.Flags == 0) {
        FUZZ_CHECK(text.empty() && markCount(c) == 0);
        return;
    }
    FUZZ_CHECK(!text.empty());
    if (markCount(c) > 0)
        FUZZ_CHECK(text == HexMessages::BadChar);
    FUZZ_CHECK(text.front() != '\n' && text.back() != '\n');
    FUZZ_CHECK(text.find("\n\n") == std::string::npos);
}

void checkLine(std::string_view text, HexDataFormat format, HexLineCheck& out) {
    const HexLineCheck c = CheckHexLine(text, format);
    out = c;
    const Shape s = shapeOf(text);
    const HexErrorFlags f = c.Flags;
    FUZZ_CHECK((f & ~kAllFlags) == 0);
    checkDiagnostic(c);

    // Marks only on characters of the line, never above 97.
    for (int k = 0; k < 100; ++k)
        if (c.BadChars[static_cast<std::size_t>(k)])
            FUZZ_CHECK(k < s.n && k <= 97);

    if (s.n >= kMaxHexLineLength) {
        FUZZ_CHECK(f == LongerThanCount && markCount(c) == 0 && c.ColonPos == 0 && c.Checksum == 0);
        return;
    }
    if (s.colon < 0) {
        FUZZ_CHECK(f == NoColon && markCount(c) == 0 && c.ColonPos == 0 && c.Checksum == 0);
        return;
    }
    FUZZ_CHECK(!(f & NoColon));
    if (s.trimmedShort) {
        // The short-line check starts at offset 0 and judges nothing before offset 1.
        FUZZ_CHECK(f == TooShort && c.ColonPos == 0 && c.Checksum == 0 && !c.BadChars[0]);
        return;
    }
    FUZZ_CHECK(c.ColonPos == s.colon);
    FUZZ_CHECK(!!(f & JunkBeforeColon) == s.junk);
    const int p = s.colon;
    // Nothing at or before the colon is ever judged.
    FUZZ_CHECK(markCount(c, 0, p) == 0);
    const HexErrorFlags rest = f & ~JunkBeforeColon;
    if (p > 10) {
        FUZZ_CHECK(rest == LongerThanCount && markCount(c) == 0 && c.Checksum == 0);
        return;
    }
    const int a = s.end - p;
    if (a <= 10) {
        FUZZ_CHECK(rest == TooShort && c.Checksum == 0);
        FUZZ_CHECK(markCount(c, s.end, 99) == 0);
        return;
    }
    FUZZ_CHECK(!(f & TooShort));
    // Marks fall inside the record: after the colon, up to its last non-space character.
    FUZZ_CHECK(markCount(c, s.end, 99) == 0);
    if (f & LongerThanCount) {
        // Stopped at the length comparison: a valid byte count asking for fewer characters.
        FUZZ_CHECK(rest == LongerThanCount && markCount(c) == 0 && c.Checksum == 0);
        return;
    }
    FUZZ_CHECK(!((f & ShorterThanCount) && (f & BadByteCount)));
    if (f & BadByteCount)
        FUZZ_CHECK(c.BadChars[static_cast<std::size_t>(p + 1)] &&
                   c.BadChars[static_cast<std::size_t>(p + 2)]);
    else
        FUZZ_CHECK(markCount(c, p + 1, p + 2) == 0);
    // Every field error shows as a mark in its field, and every mark has its field error.
    FUZZ_CHECK(!!(f & BadAddress) == (markCount(c, p + 3, p + 6) > 0));
    FUZZ_CHECK(!!(f & BadRecordType) == (markCount(c, p + 7, p + 8) > 0));
    if (f & (BadHighByte | BadLowByte))
        FUZZ_CHECK(markCount(c, p + 9, s.end - 1) > 0);
    if (f & BadChecksumChar)
        FUZZ_CHECK(markCount(c, s.end - 3, s.end - 1) > 0);
    if (markCount(c) > 0)
        FUZZ_CHECK((f & (kFieldFlags & ~ChecksumMismatch)) != 0 || (f & BadByteCount));

    if (f == 0) {
        // A good record, checked the plain way: hexadecimal pairs whose sum is 0 mod 256.
        FUZZ_CHECK(markCount(c) == 0 && a % 2 == 1);
        unsigned sum = 0;
        for (int k = p + 1; k < s.end; k += 2) {
            const char hi = s.t[static_cast<std::size_t>(k)];
            const char lo = s.t[static_cast<std::size_t>(k + 1)];
            FUZZ_CHECK(isHexDigit(hi) && isHexDigit(lo));
            sum += static_cast<unsigned>(hexDigitValue(hi) * 16 + hexDigitValue(lo));
        }
        FUZZ_CHECK(sum % 256 == 0);
        const int count = hexDigitValue(s.t[static_cast<std::size_t>(p + 1)]) * 16 +
                          hexDigitValue(s.t[static_cast<std::size_t>(p + 2)]);
        FUZZ_CHECK(count <= 16 && a == 2 * count + 11);
        const int checksumHi = hexDigitValue(s.t[static_cast<std::size_t>(s.end - 2)]);
        const int checksumLo = hexDigitValue(s.t[static_cast<std::size_t>(s.end - 1)]);
        FUZZ_CHECK(c.Checksum == checksumHi * 16 + checksumLo);
    }
}

} // namespace
} // namespace kalvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvo;
    if (size > 200)
        return 0;
    // Its own block of exactly the input's size, so a read past the line is caught.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HexLineCheck narrow;
    HexLineCheck wide;
    checkLine(text, HexDataFormat::Words3FFF, narrow);
    checkLine(text, HexDataFormat::WordsFFFF, wide);
    // 16-bit words accept every high byte 14-bit words do; nothing else depends on the format.
    FUZZ_CHECK((wide.Flags & ~HexError::BadHighByte) == (narrow.Flags & ~HexError::BadHighByte));
    FUZZ_CHECK(!(wide.Flags & HexError::BadHighByte) || (narrow.Flags & HexError::BadHighByte));
    FUZZ_CHECK(wide.ColonPos == narrow.ColonPos && wide.Checksum == narrow.Checksum);
    for (std::size_t k = 0; k < 100; ++k)
        FUZZ_CHECK(!wide.BadChars[k] || narrow.BadChars[k]);

    // The quick test of plain records never passes a line the analyser fails.
    std::string bare;
    for (char c : text)
        if (c != '\r' && c != '\n')
            bare += c;
    for (HexDataFormat f : {HexDataFormat::Words3FFF, HexDataFormat::WordsFFFF})
        if (IsPlainGoodRecord(bare, f))
            FUZZ_CHECK(CheckHexLine(bare, f).Flags == 0);

    // The diagnostic over any result at all, not only those the analyser makes.
    if (size >= 17) {
        HexLineCheck any;
        std::uint32_t flags = 0;
        std::memcpy(&flags, data, sizeof flags);
        any.Flags = flags;
        any.Checksum = data[4];
        for (std::size_t k = 5; k < size; ++k)
            any.BadChars[data[k] % 100] = data[k] >= 100 && data[k] < 200;
        const std::string said = DescribeHexLine(any);
        const bool marked = std::string_view(said) == HexMessages::BadChar;
        bool anyMark = false;
        for (bool b : any.BadChars)
            anyMark = anyMark || b;
        FUZZ_CHECK(marked == anyMark);
        FUZZ_CHECK(said.empty() == (!anyMark && (flags & 0xFFF) == 0));
    }
    return 0;
}
