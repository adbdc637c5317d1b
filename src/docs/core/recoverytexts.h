// The user-facing texts of the recovery files, kept together so tests compare them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo::recoverytext {

// This is the title of the recovery boxes.
inline constexpr std::string_view kTitle = "Kalvo v 1.2  -  Восстановление документов";
// This ends with a colon because the list of kept documents follows it.
inline constexpr std::string_view kQuestionHead =
    "Прошлый сеанс работы завершился аварийно. Несохранённые изменения этих документов "
    "сохранились:";
// Stands for the path of a document that had no file.
inline constexpr std::string_view kNewDocument = "Новый документ";
// This ends with a blank so that the time put after it stands apart.
inline constexpr std::string_view kKeptAt = "изменения от ";
// Two leading blanks, as in CutShortNote, set the note off from the line it follows.
inline constexpr std::string_view kChecksumNote =
    "  (файл восстановления повреждён: текст может отличаться от набранного)";
// This is the closing question. Its second line explains that "No" opens nothing now.
inline constexpr std::string_view kQuestionTail =
    "Открыть их снова как несохранённые документы?\n"
    "«Нет» — не открывать сейчас (можно будет удалить их или оставить до следующего запуска).";
// This asks whether to delete the kept changes for good; "No" keeps them until the next start.
inline constexpr std::string_view kDiscardQuestion =
    "Удалить сохранённые изменения этих документов? Восстановить их будет нельзя.\n"
    "«Нет» — оставить их до следующего запуска программы.";
inline constexpr std::string_view kSetAsideText =
    "Эти файлы восстановления повреждены и не могут быть прочитаны; они отложены и больше не "
    "предлагаются:";
// This ends with a line break, so the folder's path added after it starts a line of its own.
inline constexpr std::string_view kWriteFailedText =
    "Не удалось записать данные для восстановления несохранённых документов в папку\n";
inline constexpr std::string_view kWriteFailedTail =
    "Редактирование продолжается, но при сбое программы несохранённые изменения будут "
    "потеряны.";

// " (файл восстановления повреждён: прочитано 10 из 200 байт)"
inline std::string CutShortNote(std::uint64_t read, std::uint64_t promised) {
    // The line reports how many bytes were read against how many the header promised, for example
    // 10 of 200.
    return "  (файл восстановления повреждён: прочитано " + std::to_string(read) + " из " +
           std::to_string(promised) + " байт)";
}

} // namespace kalvo::recoverytext
