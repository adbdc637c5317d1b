// The configuration bits of devices whose header lists settings only in comments (the PIC18 J
// parts), learnt from gpasm itself: its listing of the device's configuration data, checked by
// assembling CONFIG programs, once per device, and kept in a cache file keyed by the gputils
// data it came from.
#pragma once

#include "pic/deviceconfig.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

namespace GpasmText {
inline constexpr std::string_view kNotFound =
    "gpasm не найден (его устанавливает пакет Debian gputils: sudo apt install gputils)";
inline constexpr std::string_view kNotStarted = "gpasm не запускается: ";
inline constexpr std::string_view kTimedOut = "gpasm не ответил вовремя";
inline constexpr std::string_view kFailed = "gpasm завершился с ошибкой: ";
inline constexpr std::string_view kNoData = "у gpasm нет данных о настройках этого устройства";
inline constexpr std::string_view kDisagrees =
    "слова конфигурации, собранные gpasm, не совпали с его же данными";
inline constexpr std::string_view kNoFolder = "не удалось создать временную папку: ";
} // namespace GpasmText

// What a run of a program gave. `started` false when it could not be started (`error` is the
// errno value); `status` is the exit status, -1 when a signal ended it or the time ran out.
struct ProgramRun {
    bool started = false;
    bool timedOut = false;
    int status = -1;
    int error = 0;
    std::string out;
    std::string err;
};

// Runs the program at `path` with `args` (no shell) in `folder`, standard input from
// /dev/null, for at most `limit`; a program still running then, or writing more than `maxOutput`
// bytes, is killed.
ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::string& folder, std::chrono::milliseconds limit,
                      std::size_t maxOutput = 4u << 20);

// A configuration word as gpasm lists it ("gpasm -s -p 18f46j50"): its address, the bits its
// settings use, the value it has with every setting at its default, and each setting's options
// by name with their bits (within the word's mask).
struct GpasmConfigWord {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::uint32_t defaultValue = 0;
    struct Setting {
        std::string name;
        std::vector<std::pair<std::string, std::uint32_t>> options;
    };
    std::vector<Setting> settings;
};
std::vector<GpasmConfigWord> ParseGpasmConfigListing(std::string_view listing);

// The gpasm found on PATH (or the program named), with a time limit for each of its runs.
class GpasmTool {
public:
    explicit GpasmTool(std::string program = "gpasm",
                       std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Where it is; empty when it is not there.
    const std::string& path() const { return m_path; }
    std::chrono::milliseconds limit() const { return m_limit; }
    // "size:mtime" of the program file, which holds gpasm's own device data; empty without it.
    const std::string& stamp() const { return m_stamp; }

private:
    std::string m_path;
    std::string m_stamp;
    std::chrono::milliseconds m_limit;
};

// Learns the configuration words of device `key` (a key the device data knows) in
// [first, last] (bytes, PIC18) from gpasm: names CONFIG1L, CONFIG1H, … from `first` on, the
// settings and options as the CONFIG directive takes them, their comments from `header`'s list
// of settings. Checked by assembling two CONFIG programs (every setting at its first option, then
// at its last) whose words must be what the listing predicts. Nothing, with `error`, when gpasm
// is missing or fails; `lasting` then says whether trying again with the same gpasm is useless
// (it has no data for the device, or disagrees with itself) rather than a passing trouble.
std::optional<std::vector<ConfigWord>> LearnConfigFromGpasm(const GpasmTool& gpasm,
                                                            std::string_view key,
                                                            std::string_view header,
                                                            std::uint32_t first,
                                                            std::uint32_t last, std::string& error,
                                                            bool& lasting);

// The cache of what gpasm taught, one file for all devices, beside the device choices. An entry
// holds only while the stamp of the data it came from (the device header's and gpasm's sizes
// and times) is the same. A damaged or hand-edited file loses only the devices it garbles; the
// file is always written whole, by rename.
class LearnedConfigCache {
public:
    struct Entry {
        std::string stamp;
        // Empty with `failure` set: gpasm could not teach this device (kept so that it is not
        // asked again for each document).
        std::vector<ConfigWord> words;
        std::string failure;
    };

    explicit LearnedConfigCache(std::string path) : m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }

    // The entry for `key` made from data with `stamp`.
    std::optional<Entry> find(const std::string& key, const std::string& stamp);
    // Keeps the entry and writes the file again (with what another program may have added
    // meanwhile, though two writing at once may each leave out the other's newest device);
    // false when it could not be written, which only costs learning again later.
    bool put(const std::string& key, const Entry& entry);

    static std::string format(const std::map<std::string, Entry, std::less<>>& entries);
    static std::map<std::string, Entry, std::less<>> parse(std::string_view text);

private:
    void read();

    std::string m_path;
    std::mutex m_mutex;
    bool m_read = false;
    std::map<std::string, Entry, std::less<>> m_entries;
};

} // namespace kalvo
