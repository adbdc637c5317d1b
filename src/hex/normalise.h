// A document brought to one standard form without changing the memory it describes: sound
// records in upper-case digits, one line-end style, and optionally data records regrouped to a
// fixed number of bytes on boundaries of that size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvo {

namespace NormaliseText {
inline constexpr std::string_view kTitle = "Привести к стандартному виду";
// The line check of this editor takes at most 16 data bytes a record, so the text says what
// records of 32 bytes will look like here.
inline constexpr std::string_view kText =
    "Цифры исправных записей будут записаны прописными буквами; строки с ошибками останутся "
    "как есть. Записи длиннее 16 байт проверка строк отмечает как ошибочные.";
inline constexpr std::string_view kLineEnds = "Концы строк";
inline constexpr std::string_view kCrLf = "CR LF (Windows)";
inline constexpr std::string_view kLf = "LF (Linux)";
inline constexpr std::string_view kRecords = "Записи данных";
inline constexpr std::string_view kKeepRecords = "оставить как есть";
inline constexpr std::string_view kRecords16 = "по 16 байт";
inline constexpr std::string_view kRecords32 = "по 32 байта";
inline constexpr std::string_view kChanged = "Изменено строк: %1 из %2.";
inline constexpr std::string_view kNothingChanged = "Документ уже в стандартном виде.";
inline constexpr std::string_view kLineCount = "Строк стало: %1.";
inline constexpr std::string_view kLeft = "Строк с ошибками (оставлены как есть): %1.";
} // namespace NormaliseText

enum class LineEndStyle { CrLf, Lf };

struct NormaliseOptions {
    LineEndStyle lineEnd = LineEndStyle::CrLf;
    // 0 keeps every record as it is; otherwise data records are regrouped to this many bytes.
    int recordBytes = 0;
};

struct NormaliseResult {
    std::string text;
    std::size_t linesBefore = 0; // as the editing control counts them: line ends + 1
    std::size_t linesAfter = 0;
    std::size_t changed = 0; // lines of the old text not kept byte for byte (line end included)
    std::size_t left = 0;    // lines that are no sound record, kept as they were
};

// Only sound records (every field hexadecimal, the length the count asks for, the checksum
// right) change. Data records are regrouped within runs of sound data records that follow one
// another with no other line between and whose data follow on address by address, so that no
// group crosses a gap, an extended address record or a 64 KiB page; groups start on multiples
// of the size, as the first full group of a run does. A run already laid out so stays as it is.
NormaliseResult Normalise(std::string_view text, const NormaliseOptions& options);

// The line-end style the text uses first; CR LF for a text without any.
LineEndStyle FirstLineEndStyle(std::string_view text);

std::string NormaliseMessage(const NormaliseResult& result);

} // namespace kalvo
