// The whole-file error search: end record, line-by-line, missing-lines and repeated-lines checks.
#pragma once

#include "hex/hexline.h"
#include "search/core/searchhost.h"

#include <cstdint>
#include <string_view>

namespace kalvo {

// The report's own texts, byte for byte.
namespace SearchTexts {
inline constexpr std::string_view WarnTitle = "Kalvo v 1.2";
inline constexpr std::string_view WarnNoDocument = "Произошла ошибка при выполнении операции!";
inline constexpr std::string_view EndRecord = ":00000001FF";
inline constexpr std::string_view NoEndRecord = "Не найдена строка, завершающая файл!\n";
inline constexpr std::string_view AfterEndHead = "Строка ";
inline constexpr std::string_view AfterEndTail = " находится после признака конца файла\n";

inline constexpr std::string_view LineByLineTitle = "Построчная проверка";
inline constexpr std::string_view MissingLinesTitle = "Поиск пропущенных строк";
inline constexpr std::string_view RepeatedLinesTitle = "Поиск повторяющихся строк";
inline constexpr std::string_view LineByLineHeader = "**** Построчная проверка ****\n";
inline constexpr std::string_view MissingLinesHeader = "**** Поиск пропущенных строк ****\n";
inline constexpr std::string_view RepeatedLinesHeader = "** Поиск повторяющихся строк **\n";

inline constexpr std::string_view BadLineHead = "    В строке ";
inline constexpr std::string_view BadLineMiddle = " ошибка \"";
inline constexpr std::string_view BadLineTail = "\"\n";
inline constexpr std::string_view GapHead = "    Нарушена последовательность адресов в строках ";
inline constexpr std::string_view BackwardHead = "    Адрес в строке ";
inline constexpr std::string_view BackwardMiddle = " больше чем в строке ";
inline constexpr std::string_view RepeatHead = "    Данные в строках ";
inline constexpr std::string_view RepeatMiddle = " и ";
inline constexpr std::string_view RepeatTail = " одинаковы\n";

inline constexpr std::string_view Cancelled = "  Проверка прервана пользователем!\n";
// The line-by-line check spells "обнаруженно" with a double н; the other checks do not.
inline constexpr std::string_view LineByLineNone =
    "\nОшибок не обнаруженно\n\n++++++++++++++++++++\n\n";
inline constexpr std::string_view OtherNone = "\nОшибок не обнаружено\n\n++++++++++++++++++++\n\n";
inline constexpr std::string_view FoundHead = "\nПри проверке найдено ";
inline constexpr std::string_view FoundErrorsTail = " ошибок\n\n++++++++++++++++++++\n\n";
inline constexpr std::string_view FoundPossibleTail =
    " возможных ошибок\n\n++++++++++++++++++++\n\n";
inline constexpr std::string_view ClosingRule = "\n--------------------------\n";
inline constexpr std::string_view Finished = "Проверка завершена\n";
} // namespace SearchTexts

struct SearchOptions {
    bool lineByLine = false;
    bool missingLines = false;
    bool repeatedLines = false;
    // The data-word format setting; a run blocks every command, so it cannot change mid-run.
    HexDataFormat dataFormat = HexDataFormat::Words3FFF;
};

// What a run found, for callers that act on it (the command line's exit status). Counters are
// 64-bit: the repeated-lines check reports pairs, which outgrow 32 bits from 65,536 equal lines.
struct SearchSummary {
    bool ran = false; // the checks ran (a document of two lines or more)
    bool cancelled = false;
    bool endRecordMissing = false;
    std::int64_t linesAfterEnd = 0;
    std::int64_t badLines = 0;
    std::int64_t addressFindings = 0;
    std::int64_t repeatedPairs = 0;

    bool anythingFound() const {
        return endRecordMissing || linesAfterEnd > 0 || badLines > 0 || addressFindings > 0 ||
               repeatedPairs > 0;
    }
};

class ErrorSearch {
public:
    // One complete run; everything it produces goes through the host. Holds nothing afterwards.
    static SearchSummary run(const SearchOptions& options, SearchHost& host);
};

} // namespace kalvo
