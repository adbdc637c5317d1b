// The program's texts are UTF-8 in standard strings; Qt's widgets take QString.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace kalvo {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// "0x" and at least `digits` upper-case hexadecimal digits: 0x00400E.
inline QString HexText(std::uint64_t value, int digits) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace kalvo
