// kalvo-check against one PIC device: data outside its memory, a program larger than its
// program memory, configuration words missing, and the configuration words decoded by name.
#pragma once

#include "cli/addressscan.h"
#include "cli/filecheck.h"
#include "pic/devicedata.h"
#include "search/core/buffersearchhost.h"

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

namespace DeviceCheckTexts {
inline constexpr std::string_view DeviceHead = "Устройство: ";
inline constexpr std::string_view GuessComment = " (предположение: названо в комментарии в строке ";
inline constexpr std::string_view GuessFamilyHead = "Устройство не указано; по адресам файла: ";
inline constexpr std::string_view GuessFamilyTail = " (предположение)\n";
inline constexpr std::string_view SectionHead = "**** Проверка по устройству ";
inline constexpr std::string_view SectionTail = " ****\n";
inline constexpr std::string_view OutsideHead = "    Строка ";
inline constexpr std::string_view OutsideMiddle = " пишет по адресу ";
inline constexpr std::string_view OutsideTail = ", вне памяти устройства\n";
inline constexpr std::string_view TooLargeHead = "    Программа доходит до адреса ";
inline constexpr std::string_view TooLargeMiddle = ", а память программ устройства кончается на ";
inline constexpr std::string_view ConfigMissing = "    В файле нет слов конфигурации: ";
inline constexpr std::string_view ConfigHead = "**** Конфигурация ";
inline constexpr std::string_view ConfigNone = "    В файле нет слов конфигурации\n";
inline constexpr std::string_view ConfigNoSettings =
    "        (в данных устройства нет значений настроек)\n";
// Followed by why gpasm could not teach them, and ")".
inline constexpr std::string_view ConfigNotTaught =
    "        (значения настроек этого устройства знает только gpasm: ";
inline constexpr std::string_view ConfigNoDevice =
    "**** Конфигурация ****\n    Устройство неизвестно: укажите --device=ИМЯ\n";
inline constexpr std::string_view SectionEnd = "\n++++++++++++++++++++\n\n";
} // namespace DeviceCheckTexts

// The device named in a comment line (some compilers write the part there): its key and
// 0-based line.
struct CommentDevice {
    std::string key;
    int line = -1;
};
std::optional<CommentDevice> DeviceFromComments(const BufferSearchHost& lines,
                                                const DeviceLibrary& library);

// "PIC18", "enhanced mid-range", ...: the family as the guess from addresses names it.
std::string_view FamilyGuessName(PicFamily family);

struct DeviceCheckCounts {
    std::int64_t errors = 0;
    std::int64_t notes = 0;
};

// One pass over the data records against `device`. Records the family check already reports
// as outside (`family`'s regions) are left to it. Text goes to `out`, JSON findings to `add`
// (when `json`); the decoded configuration is kept for configText()/configJson().
class DeviceCheck {
public:
    DeviceCheck(const BufferSearchHost& lines, const AddressScan& scan, const DeviceProfile& device,
                PicFamily family);

    // The findings (with their section header in text); only when the device was given.
    DeviceCheckCounts report(bool json, const std::function<void(std::string_view)>& out,
                             const std::function<void(const nlohmann::json&)>& add) const;
    std::string configText() const;
    nlohmann::json configJson() const;

private:
    struct Outside {
        int line;
        std::uint64_t address;
    };
    struct Found {
        const ConfigWord* word;
        std::uint32_t value;
        unsigned bytes; // of the word's bytes, how many the file holds
    };

    const DeviceProfile& m_device;
    std::vector<Outside> m_outside;
    std::uint64_t m_programEnd = 0; // one past the last program byte the file writes
    std::vector<Found> m_config;    // every word of the device, in address order
    bool m_anyConfigByte = false;
};

// The device part of one file's report. `head()` is the text under the format line (the device
// given or guessed); `report()` adds the device's findings and, with --config, the decoded
// configuration, after the search's findings; `jsonMembers()` the closing object's members.
class DeviceReport {
public:
    DeviceReport(const BufferSearchHost& lines, const AddressScan& scan,
                 const CheckOptions& options, PicFamily family);
    std::string head() const;
    DeviceCheckCounts report(const std::function<void(std::string_view)>& out,
                             const std::function<void(const nlohmann::json&)>& add);
    std::string jsonMembers() const;

private:
    const CheckOptions& m_options;
    PicFamily m_family;
    std::shared_ptr<const DeviceProfile> m_device; // given, or guessed from a comment
    std::optional<CommentDevice> m_guess;
    std::string m_guessError; // the guessed device's data could not be read
    std::optional<DeviceCheck> m_check;
};

} // namespace kalvo
