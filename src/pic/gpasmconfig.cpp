// Configuration bits learnt from gpasm, and the cache that keeps them.
#include "pic/gpasmconfig.h"

#include "files/docpaths.h"
#include "files/fdio.h"
#include "files/safesave.h"
#include "pic/datatext.h"
#include "pic/memoryimage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kalvo {
namespace {

using Clock = std::chrono::steady_clock;

// What a cache file the program wrote can grow to with every device in it.
constexpr std::size_t kMaxCacheBytes = 8u << 20;
constexpr std::string_view kCacheHead = "# kalvo: configuration bits taught by gpasm\n";

// "name = value" fields after a colon: "address = 0x00FFF8, mask = 0xEF, default = 0xEF".
std::optional<std::uint32_t> field(std::string_view text, std::string_view name) {
    const std::size_t at = text.find(std::string(name) + " = ");
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = text.substr(at + name.size() + 3);
    return HexNumber(TrimText(value.substr(0, value.find(','))));
}

// An executable regular file named `program` on PATH (or the path itself when it has a slash).
std::string findProgram(const std::string& program) {
    const auto usable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos)
        return usable(program) ? program : std::string();
    const char* env = std::getenv("PATH");
    std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        // An empty entry is the current folder, which is not where gputils lives.
        if (!dir.empty() && dir[0] == '/' && usable(dir + "/" + program))
            return dir + "/" + program;
        if (colon == std::string_view::npos)
            return {};
        path.remove_prefix(colon + 1);
    }
}

// A folder of this process's own under the temporary folder, removed with everything in it.
class PrivateFolder {
public:
    PrivateFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) +
                              "/kalvo-gpasm-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
        else
            m_error = errno;
    }
    ~PrivateFolder() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return m_path; }
    int error() const { return m_error; }

private:
    std::string m_path;
    int m_error = 0;
};

std::string runProblem(const ProgramRun& run) {
    if (!run.started)
        return std::string(GpasmText::kNotStarted) + std::strerror(run.error);
    if (run.timedOut)
        return std::string(GpasmText::kTimedOut);
    std::string said(TrimText(run.err.empty() ? run.out : run.err));
    if (const std::size_t eol = said.find('\n'); eol != std::string::npos)
        said.resize(eol);
    return std::string(GpasmText::kFailed) +
           (said.empty() ? "status " + std::to_string(run.status) : said);
}

// The bytes gpasm assembles of a program of CONFIG lines ("WDTEN = OFF"); nothing with `error`
// when it does not.
std::optional<std::map<std::uint32_t, std::uint8_t>>
assemble(const GpasmTool& gpasm, std::string_view key, const std::vector<std::string>& settings,
         std::string& error) {
    PrivateFolder folder;
    if (folder.path().empty()) {
        error = std::string(GpasmText::kNoFolder) + std::strerror(folder.error());
        return std::nullopt;
    }
    std::string source = "\tprocessor " + std::string(key) + "\n";
    for (const std::string& s : settings)
        source += "\tconfig " + s + "\n";
    source += "\tend\n";
    std::size_t written = 0;
    const std::string sourcePath = folder.path() + "/config.asm";
    const int fd = ::open(sourcePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool saved = fd >= 0 && WriteFromStart(fd, source, written);
    if (fd >= 0)
        ::close(fd);
    if (!saved) {
        error = std::string(GpasmText::kNoFolder) + std::strerror(errno);
        return std::nullopt;
    }
    const ProgramRun run = RunProgram(gpasm.path(), {"-q", "-o", "config.hex", "config.asm"},
                                      folder.path(), gpasm.limit());
    if (!run.started || run.timedOut || run.status != 0) {
        error = runProblem(run);
        return std::nullopt;
    }
    std::string hex;
    int readError = 0;
    if (ReadSmallFile(folder.path() + "/config.hex", 1u << 20, hex, readError) !=
        SmallFileRead::Done) {
        error = std::string(GpasmText::kFailed) + "config.hex";
        return std::nullopt;
    }
    HexReadError bad;
    const auto image = MemoryImage::read(hex, bad);
    if (!image) {
        error = std::string(GpasmText::kFailed) + bad.reason;
        return std::nullopt;
    }
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (const ImagePiece& p : image->pieces())
        for (std::uint32_t k = 0; k < p.length; ++k)
            bytes[p.start + k] = image->bytes()[p.data + k];
    return bytes;
}

} // namespace

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::string& folder, std::chrono::milliseconds limit,
                      std::size_t maxOutput) {
    ProgramRun run;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        run.error = errno;
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0)
                ::close(fd);
        return run;
    }
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The child starts with default signal handling, whatever this process set (the editor's
    // fault handler, an ignored SIGPIPE).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all_signals, none;
    sigfillset(&all_signals);
    sigdelset(&all_signals, SIGKILL);
    sigdelset(&all_signals, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all_signals);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        run.error = spawned;
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    run.started = true;
    const Clock::time_point deadline = Clock::now() + limit;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    bool kill = false;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            run.timedOut = kill = true;
            break;
        }
        const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            kill = true;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0)
                continue;
            char buffer[8192];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
                continue;
            }
            into[k]->append(buffer, static_cast<std::size_t>(got));
            if (run.out.size() + run.err.size() > maxOutput)
                kill = true;
        }
        if (kill)
            break;
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    // Both outputs closed: the program is ending; it gets what is left of its time to do so.
    int status = 0;
    while (!kill) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            kill = true;
            break;
        }
        if (Clock::now() >= deadline) {
            run.timedOut = kill = true;
            break;
        }
        ::usleep(1000);
    }
    if (kill) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = -1;
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::vector<GpasmConfigWord> ParseGpasmConfigListing(std::string_view listing) {
    std::vector<GpasmConfigWord> words;
    TextLines lines(listing);
    std::string_view line;
    while (lines.next(line)) {
        line = TrimText(line);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view head = TrimText(line.substr(0, colon));
        const std::string_view rest = TrimText(line.substr(colon + 1));
        if (head == "Config Word") {
            const auto address = field(rest, "address");
            const auto mask = field(rest, "mask");
            const auto value = field(rest, "default");
            if (!address || !mask || !value)
                return {};
            words.push_back(GpasmConfigWord{*address, *mask, *value, {}});
        } else if (head == "Directive") {
            if (words.empty() || !IsName(rest))
                return {};
            words.back().settings.push_back(GpasmConfigWord::Setting{std::string(rest), {}});
        } else if (head == "Option") {
            // "OFF        = 0x00" or "ON         = 0x01 (default)"
            const std::size_t eq = rest.find('=');
            if (words.empty() || words.back().settings.empty() || eq == std::string_view::npos)
                return {};
            const std::string_view name = TrimText(rest.substr(0, eq));
            std::string_view value = TrimText(rest.substr(eq + 1));
            value = value.substr(0, value.find(' '));
            const auto bits = HexNumber(value);
            if (!IsName(name) || !bits)
                return {};
            words.back().settings.back().options.emplace_back(std::string(name), *bits);
        }
    }
    return words;
}

GpasmTool::GpasmTool(std::string program, std::chrono::milliseconds limit)
    : m_path(findProgram(program)), m_limit(limit) {
    struct stat st {};
    if (!m_path.empty() && ::stat(m_path.c_str(), &st) == 0)
        m_stamp = FileStamp(st);
}

std::optional<std::vector<ConfigWord>> LearnConfigFromGpasm(const GpasmTool& gpasm,
                                                            std::string_view key,
                                                            std::string_view header,
                                                            std::uint32_t first,
                                                            std::uint32_t last, std::string& error,
                                                            bool& lasting) {
    lasting = false;
    if (gpasm.path().empty()) {
        error = std::string(GpasmText::kNotFound);
        return std::nullopt;
    }
    // The key goes into gpasm's arguments and a source text: letters and digits only.
    if (!IsName(key) || key.find('_') != std::string_view::npos) {
        error = std::string(GpasmText::kNoData);
        lasting = true;
        return std::nullopt;
    }
    PrivateFolder folder;
    if (folder.path().empty()) {
        error = std::string(GpasmText::kNoFolder) + std::strerror(folder.error());
        return std::nullopt;
    }
    const ProgramRun listed =
        RunProgram(gpasm.path(), {"-s", "-p", std::string(key)}, folder.path(), gpasm.limit());
    if (!listed.started || listed.timedOut || listed.status != 0) {
        error = runProblem(listed);
        return std::nullopt;
    }
    std::vector<GpasmConfigWord> listing;
    for (GpasmConfigWord& w : ParseGpasmConfigListing(listed.out))
        if (w.address >= first && w.address <= last && w.address - first < 256 &&
            !w.settings.empty())
            listing.push_back(std::move(w));
    if (listing.empty()) {
        error = std::string(GpasmText::kNoData);
        lasting = true;
        return std::nullopt;
    }

    // Each setting at its first option, then at its last: the words must be the listing's.
    for (const bool lastOption : {false, true}) {
        std::vector<std::string> settings;
        std::map<std::uint32_t, std::uint32_t> expected;
        for (const GpasmConfigWord& w : listing) {
            std::uint32_t value = w.defaultValue & ~w.mask;
            for (const GpasmConfigWord::Setting& s : w.settings) {
                if (s.options.empty())
                    continue;
                const auto& option = lastOption ? s.options.back() : s.options.front();
                settings.push_back(s.name + " = " + option.first);
                value |= option.second;
            }
            expected[w.address] = value & 0xFF;
        }
        const auto bytes = assemble(gpasm, key, settings, error);
        if (!bytes)
            return std::nullopt;
        for (const auto& [address, value] : expected) {
            const auto it = bytes->find(address);
            if (it == bytes->end() || it->second != value) {
                error = std::string(GpasmText::kDisagrees);
                lasting = true;
                return std::nullopt;
            }
        }
    }

    const std::vector<DirectiveSetting> described = ParseDirectiveSettings(header);
    const auto commentOf = [&](const std::string& setting, const std::string& option) {
        for (const DirectiveSetting& d : described)
            if (d.name == setting)
                for (const DirectiveOption& o : d.options)
                    if (o.name == option)
                        return o.comment;
        return std::string();
    };
    std::vector<ConfigWord> words;
    for (const GpasmConfigWord& w : listing) {
        const std::uint32_t index = w.address - first;
        ConfigWord word{"CONFIG" + std::to_string(index / 2 + 1) + (index % 2 ? "H" : "L"),
                        w.address,
                        {}};
        for (const GpasmConfigWord::Setting& s : w.settings) {
            if (s.options.empty())
                continue;
            ConfigSetting setting{s.name, 0, {}};
            for (const auto& [name, bits] : s.options)
                setting.mask |= bits ^ s.options.front().second;
            // A lone option: the bits it sets, or else every bit of the word it can have.
            if (setting.mask == 0)
                setting.mask = s.options.front().second ? s.options.front().second : w.mask;
            for (const auto& [name, bits] : s.options)
                setting.options.push_back(
                    ConfigOption{name, (0xFFu & ~setting.mask) | bits, commentOf(s.name, name)});
            word.settings.push_back(std::move(setting));
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::string LearnedConfigCache::format(const std::map<std::string, Entry, std::less<>>& entries) {
    const auto hex = [](std::uint32_t v) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%X", v);
        return std::string(buffer);
    };
    const auto oneLine = [](std::string s) {
        std::replace_if(s.begin(), s.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        return s;
    };
    std::string text(kCacheHead);
    for (const auto& [key, entry] : entries) {
        text += "[" + key + "]\nstamp=" + oneLine(entry.stamp) + "\n";
        if (!entry.failure.empty())
            text += "failure=" + oneLine(entry.failure) + "\n";
        for (const ConfigWord& w : entry.words) {
            text += "word=" + w.name + " " + hex(w.address) + "\n";
            for (const ConfigSetting& s : w.settings) {
                text += "setting=" + s.name + " " + hex(s.mask) + "\n";
                for (const ConfigOption& o : s.options)
                    text += "option=" + o.name + " " + hex(o.value) + " " + oneLine(o.comment) +
                            "\n";
            }
        }
    }
    return text;
}

std::map<std::string, LearnedConfigCache::Entry, std::less<>>
LearnedConfigCache::parse(std::string_view text) {
    std::map<std::string, Entry, std::less<>> entries;
    std::string key;
    Entry entry;
    bool good = false;
    const auto keep = [&] {
        if (good && !key.empty() && !entry.stamp.empty() &&
            (entry.failure.empty() != entry.words.empty()))
            entries[key] = std::move(entry);
        key.clear();
        entry = {};
        good = false;
    };
    // "NAME HEX" in a word or setting line.
    const auto nameAndNumber = [](std::string_view s, std::string& name, std::uint32_t& number) {
        const std::size_t blank = s.find(' ');
        if (blank == std::string_view::npos || !IsName(s.substr(0, blank)))
            return false;
        const auto n = HexNumber(s.substr(blank + 1));
        if (!n)
            return false;
        name.assign(s.substr(0, blank));
        number = *n;
        return true;
    };
    TextLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            keep();
            key.assign(line.substr(1, line.size() - 2));
            good = IsName(key);
            continue;
        }
        if (!good)
            continue;
        const std::size_t eq = line.find('=');
        const std::string_view name = eq == std::string_view::npos ? line : line.substr(0, eq);
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
        std::string part;
        std::uint32_t number = 0;
        if (name == "stamp") {
            entry.stamp.assign(value);
        } else if (name == "failure") {
            entry.failure.assign(value);
        } else if (name == "word" && nameAndNumber(value, part, number)) {
            entry.words.push_back(ConfigWord{part, number, {}});
        } else if (name == "setting" && !entry.words.empty() &&
                   nameAndNumber(value, part, number) && number <= 0xFF && number != 0) {
            entry.words.back().settings.push_back(ConfigSetting{part, number, {}});
        } else if (name == "option" && !entry.words.empty() &&
                   !entry.words.back().settings.empty()) {
            // "NAME HEX comment…"
            const std::size_t second = value.find(' ', value.find(' ') + 1);
            const std::string_view head = value.substr(0, second);
            if (!nameAndNumber(head, part, number) || number > 0xFF) {
                good = false;
                continue;
            }
            entry.words.back().settings.back().options.push_back(ConfigOption{
                part, number,
                second == std::string_view::npos ? std::string()
                                                 : std::string(value.substr(second + 1))});
        } else {
            // A line garbled by hand: the device it stands in is learnt again.
            good = false;
        }
    }
    keep();
    // A setting without options cannot be decoded: the device's entry is not whole.
    std::erase_if(entries, [](const auto& e) {
        for (const ConfigWord& w : e.second.words)
            for (const ConfigSetting& s : w.settings)
                if (s.options.empty())
                    return true;
        return false;
    });
    return entries;
}

void LearnedConfigCache::read() {
    std::string text;
    int error = 0;
    // What this process learnt stays; what another one wrote meanwhile joins it.
    if (ReadSmallFile(m_path, kMaxCacheBytes, text, error) == SmallFileRead::Done)
        m_entries.merge(parse(text));
    m_read = true;
}

std::optional<LearnedConfigCache::Entry> LearnedConfigCache::find(const std::string& key,
                                                                  const std::string& stamp) {
    std::lock_guard lock(m_mutex);
    if (!m_read)
        read();
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->second.stamp != stamp)
        return std::nullopt;
    return it->second;
}

bool LearnedConfigCache::put(const std::string& key, const Entry& entry) {
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        m_entries[key] = entry;
        read();
        text = format(m_entries);
    }
    // Written without holding the cache, which a device being loaded may want meanwhile.
    const std::size_t slash = m_path.rfind('/');
    if (m_path.empty() || slash == std::string::npos ||
        MakeOwnFolder(m_path.substr(0, std::max<std::size_t>(slash, 1))) != 0)
        return false;
    return Saved(SaveFileBytes(m_path, text));
}

} // namespace kalvo
