// Marked characters win, then the first of the single messages, else the accumulated ones.
#include "hex/hexdiagnostics.h"

#include <algorithm>

namespace kalvo {

std::string DescribeHexLine(const HexLineCheck& check) {
    namespace M = HexMessages;
    if (std::any_of(check.BadChars.begin(), check.BadChars.end(), [](bool b) { return b; }))
        return std::string(M::BadChar);

    const HexErrorFlags f = check.Flags;
    struct Single {
        HexErrorFlags bit;
        std::string_view text;
    };
    static constexpr Single singles[] = {
        {HexError::TooShort, M::TooShort},
        {HexError::JunkBeforeColon, M::JunkBeforeColon},
        {HexError::NoColon, M::NoColon},
        {HexError::BadByteCount, M::BadByteCount},
        {HexError::ShorterThanCount, M::ShorterThanCount},
    };
    for (const Single& s : singles) {
        if (f & s.bit)
            return std::string(s.text);
    }

    static constexpr Single accumulated[] = {
        {HexError::LongerThanCount, M::LongerThanCount},
        {HexError::BadAddress, M::BadAddress},
        {HexError::BadRecordType, M::BadRecordType},
        {HexError::BadHighByte, M::BadHighByte},
        {HexError::BadLowByte, M::BadLowByte},
        {HexError::BadChecksumChar, M::BadChecksumChar},
    };
    std::string text;
    auto add = [&text](std::string_view part) {
        if (!text.empty())
            text += '\n';
        text += part;
    };
    for (const Single& s : accumulated) {
        if (f & s.bit)
            add(s.text);
    }
    constexpr HexErrorFlags fieldErrors = HexError::BadAddress | HexError::BadRecordType |
                                          HexError::BadHighByte | HexError::BadLowByte;
    if ((f & HexError::ChecksumMismatch) && !(f & fieldErrors)) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string msg(M::ChecksumMismatch);
        msg += digits[check.Checksum >> 4];
        msg += digits[check.Checksum & 0xF];
        msg += M::ChecksumTail;
        add(msg);
    }
    return text;
}

} // namespace kalvo
