// Small readers shared by the device data's texts (headers, linker scripts, gpasm's listing, the
// cache of learnt bits): lines, blanks trimmed, names, hexadecimal numbers.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kalvo {

// The lines of a text one by one, without their '\n'; none after a last '\n'.
class TextLines {
public:
    explicit TextLines(std::string_view text) : m_text(text) {}
    bool next(std::string_view& line) {
        if (m_at >= m_text.size())
            return false;
        const std::size_t end = std::min(m_text.find('\n', m_at), m_text.size());
        line = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

inline std::string_view TrimText(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

inline bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Letters, digits and '_', at least one: a symbol, setting, option or device name.
inline bool IsName(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsNameChar);
}

// "3FFE", or "0x3FFE": one to eight hexadecimal digits.
inline std::optional<std::uint32_t> HexNumber(std::string_view s) {
    if (s.starts_with("0x") || s.starts_with("0X"))
        s.remove_prefix(2);
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int d = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

} // namespace kalvo
