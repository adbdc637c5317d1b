// One file through kalvo-check: the error search, the address check, and the report around them.
#pragma once

#include "hex/hexline.h"
#include "pic/devicedata.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kalvo {

// The command line's own texts, next to the search's.
namespace CheckTexts {
inline constexpr std::string_view FormatHead = "Формат данных: ";
inline constexpr std::string_view FormatAutoTail = " (определён по адресам файла)\n";
inline constexpr std::string_view FormatDeviceTail = " (по устройству)\n";
inline constexpr std::string_view EmptyFile = "Файл пуст\n";
inline constexpr std::string_view NoRecord = "В файле нет ни одной записи HEX\n";
inline constexpr std::string_view NoDataRecord = "В файле нет ни одной записи данных\n";
inline constexpr std::string_view AddressesHeader = "**** Проверка адресов ****\n";
inline constexpr std::string_view OverlapHead = "    Строки ";
inline constexpr std::string_view OverlapMiddle = " и ";
inline constexpr std::string_view OverlapAddress = " пишут в один и тот же адрес ";
inline constexpr std::string_view OverlapSame = " (данные совпадают)\n";
inline constexpr std::string_view OverlapDifferent = " (данные различаются)\n";
inline constexpr std::string_view JumpHead = "        адреса ";
inline constexpr std::string_view JumpArrow = " → ";
inline constexpr std::string_view JumpWord = " (слово ";
inline constexpr std::string_view JumpRegion = ", область: ";
inline constexpr std::string_view OutsideHead = "    Строка ";
inline constexpr std::string_view OutsideMiddle = " пишет по адресу ";
inline constexpr std::string_view OutsideTail = ", вне известных областей памяти\n";
inline constexpr std::string_view HoleHead = "    Между строками ";
inline constexpr std::string_view HoleTail = " пропущены данные: адреса ";
inline constexpr std::string_view StepBackHead = "    Строка ";
inline constexpr std::string_view StepBackMiddle = " лежит ниже строки ";
inline constexpr std::string_view StepBackTail = ": адреса ";
inline constexpr std::string_view FoundErrorsAnd = " ошибок и ";
inline constexpr std::string_view CommentHead = "Комментарий после признака конца файла в строке ";
inline constexpr std::string_view WideWords =
    "Ошибочные строки верны как 16-битные слова: проверьте файл с --format=ffff\n";
inline constexpr std::string_view TotalErrors = "Ошибок: ";
inline constexpr std::string_view TotalPossible = ", возможных ошибок: ";
} // namespace CheckTexts

enum class FormatChoice { Auto, Words3FFF, WordsFFFF };

// "auto", "3fff" or "ffff", in any case.
bool ParseFormatChoice(std::string_view name, FormatChoice& format);
// The data format a choice comes to for a file whose 04 records do or do not reach the memory
// only parts with 16-bit words have.
HexDataFormat ChosenFormat(FormatChoice choice, bool wantsWideWords);

struct CheckOptions {
    bool lines = true;
    bool gaps = true;
    bool repeats = true;
    bool addresses = true;
    FormatChoice format = FormatChoice::Auto;
    bool strict = false; // possible errors fail the file too
    bool json = false;
    // The device the file is for (--device); without it one named in a comment of the file is
    // taken from `devices` as a guess, for the configuration only.
    std::shared_ptr<const DeviceProfile> device;
    const DeviceLibrary* devices = nullptr;
    bool config = false; // decode the configuration words by name

    // The search window's report alone, byte for byte.
    bool windowReport() const { return !json && !addresses && format != FormatChoice::Auto; }
};

struct CheckCounts {
    std::int64_t errors = 0;
    // Findings that may be layout: missing and repeated lines, and the address check's own.
    std::int64_t possibleErrors = 0;
    // The address check's possible errors that --strict fails a file on: holes and steps back
    // inside one memory region. Jumps between regions and pages are layout.
    std::int64_t strictErrors = 0;
    std::int64_t notes = 0; // reported, never a failure
    bool unchecked = false; // the file could not be checked at all

    bool failed(const CheckOptions& options) const {
        if (errors > 0)
            return true;
        if (!options.strict)
            return false;
        // Without the address check nothing tells layout from loss: every possible error counts.
        return options.addresses ? strictErrors > 0 : possibleErrors > 0;
    }
};

// Checks a file's bytes and writes the report (text or one JSON line) through `out`. With the
// window's report, which has no room for them, the reasons a file could not be searched at all
// come back in `plainNote` (English, for standard error) instead.
CheckCounts CheckFile(std::string_view bytes, const std::string& name, const CheckOptions& options,
                      const std::function<void(std::string_view)>& out, std::string& plainNote);

// The JSON line of a file that could not be read.
std::string UnreadableJson(const std::string& name, const std::string& reason);

} // namespace kalvo
