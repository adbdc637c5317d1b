// PIC device profiles read at run time from the device headers and linker scripts of an
// assembler's data folder (Debian's gputils by default): memory regions and configuration words,
// one device at a time, cached.
#pragma once

#include "pic/deviceconfig.h"
#include "pic/gpasmconfig.h"
#include "pic/picdecode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

namespace DeviceText {
inline constexpr std::string_view kDefaultFolder = "/usr/share/gputils";
inline constexpr std::string_view kNoDataHead = "Нет данных об устройствах PIC: в папке ";
inline constexpr std::string_view kNoDataTail =
    " нет файлов устройств (header/*.inc, lkr/*.lkr). Их устанавливает пакет Debian gputils: "
    "sudo apt install gputils";
inline constexpr std::string_view kUnknownDevice = "Неизвестное устройство: ";
inline constexpr std::string_view kNearest = "; похожие: ";
inline constexpr std::string_view kUnavailable = "Данные устройства недоступны: ";
inline constexpr std::string_view kNoRegions = "в скрипте компоновщика нет областей памяти";
inline constexpr std::string_view kNotRegular = "не обычный файл";
inline constexpr std::string_view kTooLarge = "слишком большой файл";
inline constexpr std::string_view kTwelveBit =
    "семейство с 12-битными словами (или PIC17) не поддерживается";
} // namespace DeviceText

enum class DeviceRegionKind { Program, IdLocations, Configuration, DeviceId, Eeprom, Other };

struct DeviceRegion {
    std::string name; // as the linker script names it: "page0", ".config", "eedata"
    DeviceRegionKind kind = DeviceRegionKind::Other;
    std::uint32_t first = 0; // device addresses: words (14-bit families), bytes (PIC18)
    std::uint32_t last = 0;
    std::uint64_t hexFirst = 0; // the same in HEX file byte addresses, [hexFirst, hexEnd)
    std::uint64_t hexEnd = 0;
};

struct DeviceProfile {
    std::string key;  // "16f877a"
    std::string name; // "PIC16F877A"
    PicFamily family = PicFamily::MidRange;
    std::vector<DeviceRegion> regions; // ascending hexFirst
    std::vector<ConfigWord> config;
    // The header lists no option values (newer PIC18 headers describe settings in prose only) or
    // names a register without an address.
    bool configIncomplete = false;
    // A header that lists the settings only in comments (the PIC18 J parts): the words are those
    // of the linker script's configuration region, and gpasm knows the bits of their settings.
    // True until they are learnt (DeviceLibrary::learnConfig) or gpasm could not teach them;
    // `configProblem` then says why the words have no settings.
    bool configToLearn = false;
    std::string configProblem;
    std::string headerStamp; // "size:time" of the header read, for the cache of learnt bits

    // HEX byte address of a device address, and the bytes a configuration word takes in the file.
    std::uint64_t hexAddress(std::uint32_t deviceAddress) const {
        return family == PicFamily::Pic18 ? deviceAddress : std::uint64_t{deviceAddress} * 2;
    }
    unsigned configBytes() const { return family == PicFamily::Pic18 ? 1 : 2; }
    const DeviceRegion* regionAt(std::uint64_t hexByte) const;
    // One past the last HEX byte of program memory.
    std::uint64_t programHexEnd() const;
};

// "16F877A", "pic16f877a", "p16f877a", "PIC16F877A" → "16f877a".
std::string NormalizeDeviceName(std::string_view name);
// "16f877a" → "PIC16F877A"; names not starting with a digit are only upper-cased.
std::string DeviceDisplayName(std::string_view key);

// Builds a profile from a header's and a linker script's text; nothing and `error` set when the
// texts do not describe a device of a supported family.
std::optional<DeviceProfile> ParseDeviceProfile(std::string_view key, std::string_view header,
                                                std::string_view script, std::string& error);

// Where the bits of settings that only gpasm knows come from and are kept.
struct ConfigLearning {
    GpasmTool gpasm;
    std::shared_ptr<LearnedConfigCache> cache; // may be null: learnt anew by each library
};

class DeviceLibrary;

// The first device the library knows named by a word of a comment line, as some compilers sign
// their files ("; built for PIC16F877A", "; 16F84"): its key, or empty. Words of 5 to 16
// letters and digits, with a digit, are names.
std::string DeviceNamedInComment(const DeviceLibrary& library, std::string_view line);

class DeviceLibrary {
public:
    // Without `learning`, devices whose settings only gpasm knows keep words without settings.
    explicit DeviceLibrary(std::string folder = std::string(DeviceText::kDefaultFolder),
                           std::shared_ptr<const ConfigLearning> learning = nullptr);

    const std::string& folder() const { return m_folder; }
    // Whether the folder holds any device; `message` says where to get the data when not.
    bool available(std::string* message = nullptr) const;
    // Every device with both a header and a linker script, by key, sorted.
    const std::vector<std::string>& keys() const;
    bool known(std::string_view name) const;
    // Up to `count` known keys closest to `name` in spelling.
    std::vector<std::string> nearest(std::string_view name, std::size_t count = 5) const;

    // The device's profile, read on first use and kept; null with `error` naming the device and
    // the reason when it is unknown or its files cannot be read.
    std::shared_ptr<const DeviceProfile> load(std::string_view name, std::string& error) const;

    // For a device whose settings only gpasm knows (configToLearn): asks gpasm, within its time
    // limit, keeps the answer (also in the cache) and returns the profile with the settings, or
    // with configProblem saying why there are none. Blocks while gpasm runs: the editor calls it
    // off the interface thread. Any other device's profile is returned as load() has it.
    std::shared_ptr<const DeviceProfile> learnConfig(std::string_view name,
                                                     std::string& error) const;
    // Changes whenever learnConfig() replaced a profile.
    unsigned revision() const;

private:
    std::string m_folder;
    std::shared_ptr<const ConfigLearning> m_learning;
    mutable unsigned m_revision = 0;
    mutable std::mutex m_mutex;
    mutable std::optional<std::vector<std::string>> m_keys;
    mutable std::map<std::string, std::shared_ptr<const DeviceProfile>, std::less<>> m_profiles;
    mutable std::map<std::string, std::string, std::less<>> m_errors;

    std::string headerPath(const std::string& key) const;
    std::string scriptPath(const std::string& key) const;
    std::string cacheStamp(const DeviceProfile& profile) const;
    // Puts what gpasm taught (or why it could not) into a profile.
    static void takeLearnt(DeviceProfile& profile, const std::vector<ConfigWord>& words,
                           const std::string& failure);
};

} // namespace kalvo
