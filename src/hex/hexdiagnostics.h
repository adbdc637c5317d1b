// Words the errors of one analysed line as the Russian text shown to the user.
#pragma once

#include "hex/hexline.h"

#include <string>
#include <string_view>

namespace kalvo {

namespace HexMessages {
inline constexpr std::string_view BadChar = "В строке есть недопустимый символ!";
inline constexpr std::string_view TooShort = "В строке недостаточно данных";
inline constexpr std::string_view JunkBeforeColon =
    "Перед двоеточием начинающим строку, есть недопустимый символ";
inline constexpr std::string_view NoColon = "В строке не найдено двоеточие";
inline constexpr std::string_view BadByteCount = "Недопустимый символ в области числа байт";
inline constexpr std::string_view ShorterThanCount = "Длина строки меньше предполагаемой";
inline constexpr std::string_view LongerThanCount = "Длина строки больше предполагаемой";
inline constexpr std::string_view BadAddress = "Ошибка в области адреса";
inline constexpr std::string_view BadRecordType = "Ошибка в области типа данных";
inline constexpr std::string_view BadHighByte = "Недопустимый символ в старшем байте данных";
inline constexpr std::string_view BadLowByte = "Недопустимый символ в младшем байте данных";
inline constexpr std::string_view BadChecksumChar = "Недопустимый символ в контрольной сумме";
// Followed by the computed checksum as two upper-case hex digits and ChecksumTail.
inline constexpr std::string_view ChecksumMismatch = "Ошибка в контрольной сумме (текущая КС — ";
inline constexpr std::string_view ChecksumTail = "H)";
} // namespace HexMessages

// Empty when nothing is to be said; lines of several messages are joined by "\n".
std::string DescribeHexLine(const HexLineCheck& check);

} // namespace kalvo
