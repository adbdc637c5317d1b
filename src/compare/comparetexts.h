// The user-facing texts of the comparison panel, kept together so tests compare them.
#pragma once

#include <string_view>

namespace kalvo::comparetext {

inline constexpr std::string_view kDialogTitle = "Сравнить с файлом";
inline constexpr std::string_view kPanelTitle = "Сравнение";
inline constexpr std::string_view kOtherLabel = "с";
inline constexpr std::string_view kAddresses = "Адреса";
inline constexpr std::string_view kSame = "Память одинакова";
inline constexpr std::string_view kDifferences = "Различий: ";
// Followed by the number of rows shown and ")".
inline constexpr std::string_view kShownFirst = " (показаны первые ";
// After a side's contents: the 1-based line of the record that holds them.
inline constexpr std::string_view kLineHead = " (строка ";
inline constexpr std::string_view kNothing = "нет данных";
inline constexpr std::string_view kWordPrefix = "сл.";
// "<document>, строка 12: <what is wrong>"
inline constexpr std::string_view kBadLine = ", строка ";
inline constexpr std::string_view kUnreadable = "запись не читается";
inline constexpr std::string_view kClosed = "Документ сравнения закрыт";

} // namespace kalvo::comparetext
