// The user-facing texts of the document commands, kept together so tests compare them.
#pragma once

#include <string>
#include <string_view>

namespace kalvo::doctext {

inline constexpr std::string_view kNewDocumentTitle = "<Новый>";

inline constexpr std::string_view kReadTitle = "Kalvo v 1.2  -  Чтение файла";
inline constexpr std::string_view kWriteTitle = "Запись файла";
inline constexpr std::string_view kSaveQuestionTitle = "Kalvo v 1.2  - Сохранение файла";
inline constexpr std::string_view kAttentionTitle = "Внимание";

inline constexpr std::string_view kMemoryText = "Возникла проблема при работе с памятью!\n";
inline constexpr std::string_view kSaveQuestionText =
    "Данные не были сохранены, сохранить их сейчас?";

inline std::string ReadErrorText(std::string_view path) {
    return std::string("Не удалось открыть файл\n").append(path);
}
inline std::string WriteErrorText(std::string_view path) {
    return std::string("Не удалось сохранить файл!\n").append(path);
}
inline std::string ReadOnlyQuestionText(std::string_view path) {
    return std::string("Файл с именем  ")
        .append(path)
        .append("\nимеет атрибут \"Только чтение\"!\nПереписать его предварительно сняв "
                "атрибут?");
}
inline std::string ExistsQuestionText(std::string_view path) {
    return std::string("Файл с именем  ").append(path).append("\nуже существует!\nЗаменить его?");
}

inline constexpr std::string_view kOpenDialogTitle = "Открыть файл";
inline constexpr std::string_view kOpenFilterHex = "*.HEX файлы";
inline constexpr std::string_view kOpenPatternHex = "*.HEX";
inline constexpr std::string_view kSaveDialogTitle = "Сохранение файла";
inline constexpr std::string_view kSaveFilterHex = "HEX файлы";
inline constexpr std::string_view kSavePatternHex = "*.hex";
inline constexpr std::string_view kFilterAll = "Все файлы";
inline constexpr std::string_view kPatternAll = "*.*";

} // namespace kalvo::doctext

namespace kalvo {

// The Open command stops adding files once this many tabs exist.
inline constexpr int kOpenTabLimit = 20;
// Larger files are refused with the memory box (the editor's positions are 32-bit).
inline constexpr long long kMaxDocumentBytes = 0x7FFFFFFFLL - 2;

} // namespace kalvo
