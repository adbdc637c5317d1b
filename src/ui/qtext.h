// The program's texts are UTF-8 in standard strings; Qt's widgets take QString.
#pragma once

#include <QString>
#include <string_view>

namespace kalvo {

inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace kalvo
