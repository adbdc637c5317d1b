// The record analyser: one pass over at most 97 characters, no allocation.
#include "hex/hexline.h"

#include <cstring>

namespace kalvo {
namespace {

// Per-byte tables: the pair arithmetic runs for every character of every line of a document.
// Values go down to -183 (code 0x80), so they need more than a signed char.
struct DigitTables {
    short value[256];
    bool hex[256];
    constexpr DigitTables() : value(), hex() {
        for (int c = 0; c < 256; ++c) {
            value[c] = static_cast<short>(hexDigitValue(static_cast<char>(c)));
            hex[c] = isHexDigit(static_cast<char>(c));
        }
    }
};
constexpr DigitTables kDigits;

inline int digit(char c) {
    return kDigits.value[static_cast<unsigned char>(c)];
}
inline bool hexChar(char c) {
    return kDigits.hex[static_cast<unsigned char>(c)];
}

// Verdict of a pair rule: whether the first and the second character fail.
struct PairVerdict {
    bool first = false;
    bool second = false;
    bool failed() const { return first || second; }
};

enum class PairRule { ByteCount, Hex, RecordType, HighByte14 };

// `hasSecond` is false when the text ends after the first character; the missing one is
// never judged.
[[gnu::always_inline]] inline PairVerdict judgePair(PairRule rule, char a, char b, bool hasSecond) {
    PairVerdict v;
    switch (rule) {
    case PairRule::ByteCount:
        if (a == '1') {
            if (hasSecond && b != '0')
                v.first = v.second = true;
        } else if (a == '0') {
            v.second = hasSecond && !hexChar(b);
        } else {
            v.first = true;
        }
        break;
    case PairRule::Hex:
        v.first = !hexChar(a);
        v.second = hasSecond && !hexChar(b);
        break;
    case PairRule::RecordType:
        v.first = a != '0';
        v.second = hasSecond && !(b >= '0' && b <= '4');
        break;
    case PairRule::HighByte14:
        v.first = !(a >= '0' && a <= '3');
        v.second = hasSecond && !hexChar(b);
        break;
    }
    return v;
}

void mark(HexLineCheck& result, int offset, PairVerdict v) {
    if (v.first)
        result.BadChars[offset] = true;
    if (v.second)
        result.BadChars[offset + 1] = true;
}

} // namespace

void CheckShortHexLine(std::string_view t, int s, int last, HexLineCheck& result) {
    if (last <= s)
        return;
    for (int k = s + 1; k <= last; k += 2) {
        const int r = k - s;
        PairRule rule;
        if (r == 1)
            rule = PairRule::ByteCount;
        else if (r == 3 || r == 5)
            rule = PairRule::Hex;
        else if (r == 7)
            rule = PairRule::RecordType;
        else
            break;
        const bool hasSecond = k + 1 <= last;
        mark(result, k, judgePair(rule, t[k], hasSecond ? t[k + 1] : '\0', hasSecond));
    }
}

HexLineCheck CheckHexLine(std::string_view text, HexDataFormat format) {
    HexLineCheck result;

    // Steps 1-3: strip CR/LF (copying only when there are any); 98 characters or more stop the
    // analysis before anything is judged.
    char buf[kMaxHexLineLength - 1];
    std::string_view t = text;
    if (std::memchr(text.data(), '\n', text.size()) ||
        std::memchr(text.data(), '\r', text.size())) {
        std::size_t n = 0;
        for (char c : text) {
            if (c == '\r' || c == '\n')
                continue;
            if (n == sizeof buf) {
                result.Flags = HexError::LongerThanCount;
                return result;
            }
            buf[n++] = c;
        }
        t = std::string_view(buf, n);
    } else if (text.size() >= static_cast<std::size_t>(kMaxHexLineLength)) {
        result.Flags = HexError::LongerThanCount;
        return result;
    }
    const int n = static_cast<int>(t.size());

    if (!std::memchr(t.data(), ':', t.size())) {
        result.Flags = HexError::NoColon;
        return result;
    }

    int firstNonSpace = 0;
    while (firstNonSpace < n && t[firstNonSpace] == ' ')
        ++firstNonSpace;
    int end = n; // one past the last non-space character
    while (end > firstNonSpace && t[end - 1] == ' ')
        --end;
    if (end - firstNonSpace <= 10) {
        result.Flags = HexError::TooShort;
        CheckShortHexLine(t, 0, n - 1, result);
        return result;
    }

    // Step 5: colon search; every non-space before the colon is junk.
    int p = 0;
    while (t[p] != ':') {
        if (t[p] != ' ')
            result.Flags |= HexError::JunkBeforeColon;
        ++p;
    }
    result.ColonPos = p;
    if (p > 10) {
        result.Flags |= HexError::LongerThanCount;
        return result;
    }

    const int a = end - p;
    if (a <= 10) {
        result.Flags |= HexError::TooShort;
        CheckShortHexLine(t, p, end - 1, result);
        return result;
    }

    // Step 8: byte count. When it fails both characters are marked and no length is compared.
    int sum = 0;
    if (judgePair(PairRule::ByteCount, t[p + 1], t[p + 2], true).failed()) {
        result.Flags |= HexError::BadByteCount;
        result.BadChars[p + 1] = true;
        result.BadChars[p + 2] = true;
    } else {
        const int count = digit(t[p + 1]) * 16 + digit(t[p + 2]);
        sum = (0 - count) & 0xFF;
        const int expected = 2 * count + 11;
        if (a > expected) {
            result.Flags |= HexError::LongerThanCount;
            return result;
        }
        if (a < expected)
            result.Flags |= HexError::ShorterThanCount;
    }

    // Step 9: the fields, a pair at a time. With an even record length the last pair runs one
    // character past the record and is remembered but neither summed nor judged.
    const bool words14 = format == HexDataFormat::Words3FFF;
    int lastValue = 0;
    for (int i = p + 3; i <= end - 1; i += 2) {
        const int r = i - p;
        const bool hasSecond = i + 1 < n;
        const char c1 = t[i];
        const char c2 = hasSecond ? t[i + 1] : '\0';
        const int v = hasSecond ? digit(c1) * 16 + digit(c2) : digit(c1);
        lastValue = v;
        if (i <= end - 3)
            sum = (sum - v) & 0xFF;

        PairRule rule;
        HexErrorFlags flag;
        if (r == 3 || r == 5) {
            rule = PairRule::Hex;
            flag = HexError::BadAddress;
        } else if (r == 7) {
            rule = PairRule::RecordType;
            flag = HexError::BadRecordType;
        } else if (r >= 9 && i < end - 3) {
            const bool highByte = ((r - 9) / 2) % 2 == 1;
            rule = highByte && words14 ? PairRule::HighByte14 : PairRule::Hex;
            flag = highByte ? HexError::BadHighByte : HexError::BadLowByte;
        } else if (i == end - 3 || i == end - 2) {
            rule = PairRule::Hex;
            flag = HexError::BadChecksumChar;
        } else {
            continue;
        }
        const PairVerdict verdict = judgePair(rule, c1, c2, hasSecond);
        if (verdict.failed()) {
            result.Flags |= flag;
            mark(result, i, verdict);
        }
    }

    // Step 10.
    if (sum != lastValue)
        result.Flags |= HexError::ChecksumMismatch;
    result.Checksum = static_cast<std::uint8_t>(sum);
    return result;
}

} // namespace kalvo
