// The PIC device choices kept beside the settings file.
#include "prefs/chipsettings.h"

#include "files/docpaths.h"
#include "files/fdio.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

constexpr std::string_view kChipSection = "[chip]";
constexpr std::string_view kDevicesSection = "[devices]";
constexpr std::string_view kFolderKey = "DataFolder=";
constexpr std::string_view kShownKey = "MemoryMapShown=";

bool oneLine(std::string_view s) {
    return s.find_first_of("\r\n") == std::string_view::npos && s.find('\0') == s.npos;
}

std::string trimmedLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return std::string(line);
}

// A device key as the device data spells them: letters and digits.
bool deviceKey(std::string_view key) {
    return !key.empty() && key.size() <= 32 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

} // namespace

std::string ChipSettings::deviceOf(std::string_view path) const {
    for (const auto& [file, key] : devices)
        if (file == path)
            return key;
    return {};
}

void ChipSettings::setDevice(const std::string& path, const std::string& key) {
    std::erase_if(devices, [&](const auto& entry) { return entry.first == path; });
    if (key.empty() || path.empty() || !oneLine(path) || !deviceKey(key))
        return;
    devices.insert(devices.begin(), {path, key});
    if (devices.size() > kRememberedDevices)
        devices.resize(kRememberedDevices);
}

std::string ChipSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/kalvo/chip.ini";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config/kalvo/chip.ini";
    return {};
}

std::string LearnedConfigPath() {
    std::string path = ChipSettingsPath();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + "gpasm-config.ini";
}

std::shared_ptr<const ConfigLearning> UserConfigLearning() {
    const std::string cache = LearnedConfigPath();
    return std::make_shared<const ConfigLearning>(ConfigLearning{
        GpasmTool(), cache.empty() ? nullptr : std::make_shared<LearnedConfigCache>(cache)});
}

std::string FormatChipSettings(const ChipSettings& settings) {
    std::string text(kChipSection);
    text += '\n';
    if (!settings.dataFolder.empty() && oneLine(settings.dataFolder))
        text += std::string(kFolderKey) + settings.dataFolder + '\n';
    text += std::string(kShownKey) + (settings.mapShown ? "1" : "0") + '\n';
    text += std::string(kDevicesSection) + '\n';
    // The key first: a path may hold '='.
    for (const auto& [path, key] : settings.devices)
        text += key + '=' + path + '\n';
    return text;
}

ChipSettings ParseChipSettings(std::string_view text) {
    ChipSettings settings;
    std::string_view section;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line = trimmedLine(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line == kChipSection || line == kDevicesSection) {
            section = line == kChipSection ? kChipSection : kDevicesSection;
        } else if (section == kChipSection && line.starts_with(kFolderKey)) {
            settings.dataFolder = line.substr(kFolderKey.size());
        } else if (section == kChipSection && line.starts_with(kShownKey)) {
            settings.mapShown = line.substr(kShownKey.size()) == "1";
        } else if (section == kDevicesSection) {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos || line.size() == eq + 1 ||
                !deviceKey(std::string_view(line).substr(0, eq)) || line.find('\0') != line.npos)
                continue;
            const std::string path = line.substr(eq + 1);
            // The first line of a path wins, as it was the most recent.
            if (settings.devices.size() < kRememberedDevices && settings.deviceOf(path).empty())
                settings.devices.emplace_back(path, line.substr(0, eq));
        }
    }
    return settings;
}

bool LoadChipSettings(const std::string& path, ChipSettings& settings, std::string& reason) {
    settings = {};
    if (path.empty()) {
        reason = std::string(ChipSettingsText::kNoFolder);
        return false;
    }
    // A FIFO in the file's place must not stop the start.
    std::string text;
    int error = 0;
    const SmallFileRead read = ReadSmallFile(path, kChipSettingsMaxBytes, text, error);
    if (read == SmallFileRead::Failed && (error == ENOENT || error == ENOTDIR))
        return true; // no file yet; a save says what is wrong
    const bool ok = read == SmallFileRead::Done;
    if (read == SmallFileRead::NotRegular)
        reason = std::string(ChipSettingsText::kNotRegular);
    else if (read == SmallFileRead::TooLarge)
        reason = std::string(ChipSettingsText::kTooLarge);
    else if (!ok)
        reason = std::strerror(error);
    if (ok)
        settings = ParseChipSettings(text);
    return ok;
}

bool SaveChipSettings(const std::string& path, const ChipSettings& settings, std::string& reason) {
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) {
        reason = std::string(ChipSettingsText::kNoFolder);
        return false;
    }
    if (const int error = MakeOwnFolder(path.substr(0, std::max<std::size_t>(slash, 1)))) {
        reason = std::strerror(error);
        return false;
    }
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const std::string text = FormatChipSettings(settings);
    std::size_t written = 0;
    bool ok = WriteFromStart(fd, text, written) && ::fsync(fd) == 0;
    int error = ok ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && ok)
        ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
        ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        reason = std::strerror(error);
    }
    return ok;
}

} // namespace kalvo
