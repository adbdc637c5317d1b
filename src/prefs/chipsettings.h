// What the program keeps about PIC devices beside its settings file, which keeps its own fixed
// format: another device-data folder, whether the memory-map panel is shown, and the device
// chosen for each file. A small INI file in the user's configuration folder.
#pragma once

#include "pic/devicedata.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo {

namespace ChipSettingsText {
inline constexpr std::string_view kTitle = "Устройства PIC";
inline constexpr std::string_view kLoadFailed = "Не удалось прочитать файл ";
inline constexpr std::string_view kSaveFailed = "Не удалось сохранить файл ";
inline constexpr std::string_view kKept =
    "Выбор устройств и папки их данных действует до выхода из программы.";
inline constexpr std::string_view kNotRegular = "не обычный файл";
inline constexpr std::string_view kTooLarge = "слишком большой файл";
inline constexpr std::string_view kNoFolder = "не задана папка настроек (XDG_CONFIG_HOME, HOME)";
} // namespace ChipSettingsText

// Files whose device is remembered; the least recently chosen are forgotten first.
inline constexpr std::size_t kRememberedDevices = 1000;
// A file larger than this is not a file the program wrote.
inline constexpr std::size_t kChipSettingsMaxBytes = 1u << 20;

struct ChipSettings {
    std::string dataFolder; // empty: the default folder
    bool mapShown = false;
    // (file path, device key), the most recently chosen first.
    std::vector<std::pair<std::string, std::string>> devices;

    // The device key remembered for `path`; empty when none.
    std::string deviceOf(std::string_view path) const;
    // Remembers `key` for `path` (first in the list); an empty key forgets the file. Paths that
    // cannot stand on one line of the file are not remembered.
    void setDevice(const std::string& path, const std::string& key);

    bool operator==(const ChipSettings&) const = default;
};

// $XDG_CONFIG_HOME/kalvo/chip.ini, else $HOME/.config/kalvo/chip.ini; empty when neither is an
// absolute path.
std::string ChipSettingsPath();
// The cache of the configuration bits gpasm taught, beside that file; empty when it has no place.
std::string LearnedConfigPath();
// How the editor and kalvo-check learn from gpasm: the gpasm on PATH, the cache beside chip.ini.
std::shared_ptr<const ConfigLearning> UserConfigLearning();

std::string FormatChipSettings(const ChipSettings& settings);
// Lines it does not understand are skipped, so a hand-edited file loses only those.
ChipSettings ParseChipSettings(std::string_view text);

// A missing file gives the defaults. False, with `reason`, when the file is there but cannot be
// read: not a regular file, too large, or refused.
bool LoadChipSettings(const std::string& path, ChipSettings& settings, std::string& reason);
// Writes the whole file safely (a new file renamed over the old), making its folder (0700) when
// needed. False, with `reason`, when it could not be written; the old file is then kept.
bool SaveChipSettings(const std::string& path, const ChipSettings& settings, std::string& reason);

} // namespace kalvo
