// One running instance per user and executable, and the hand-off of a second start's files to it.
#include "desktop/core/instance.h"

#include "files/docpaths.h"
#include "files/fdio.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

// Group and key of the hand-off file; both are matched without regard to ASCII case, and the key
// only as a prefix, so "path" and "PATH2" are request keys too.
constexpr std::string_view kGroup = "NewFile";
constexpr std::string_view kKey = "Path";

// Creates the file with mode 0600 when it is missing, refuses a symbolic link as the last path
// part (O_NOFOLLOW) and retries when a signal interrupts the open; -1 on failure.
int openPrivate(const std::string& path) {
    int fd;
    do
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Blocks until the lock is granted, retrying after EINTR; true only once it is held.
bool lockFile(int fd, int how) {
    int result;
    do
        result = ::flock(fd, how);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// Only the back drops '\r' as well, so the CR of a CRLF line never becomes part of a key or group
// name.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The group a line opens, or nothing when it is no group line.
std::optional<std::string_view> groupOf(std::string_view line) {
    // Anything after the first ']' is ignored: "[ NewFile ] x" gives "NewFile", and "[]" gives an
    // empty name.
    line = trimmed(line);
    if (line.size() < 2 || line.front() != '[')
        return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimmed(line.substr(1, close - 1));
}

// The place of a request key ("Path" 1, "Path7" 7) and its value; nothing for other lines.
std::optional<std::pair<int, std::string>> requestOf(std::string_view line) {
    // The CR is cut before splitting so that it never ends up in the value.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = trimmed(line.substr(0, equals));
    if (key.size() < kKey.size() || !sameName(key.substr(0, kKey.size()), kKey))
        return std::nullopt;
    int place = 1;
    const std::string_view digits = key.substr(kKey.size());
    if (!digits.empty()) {
        // At most six digits keep std::stoi within int, and a leading zero is refused so that
        // "Path02" cannot stand for the same place as "Path2".
        if (digits.size() > 6 || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        place = std::stoi(std::string(digits));
        // "Path1" is refused because place 1 belongs to the bare "Path".
        if (place < 2)
            return std::nullopt;
    }
    // The value is everything after the first '=', untrimmed, so blanks that belong to a path
    // survive.
    return std::make_pair(place, UnescapeLinePath(line.substr(equals + 1)));
}

// The hand-off file, open and locked for the life of the object.
class LockedHandoff {
public:
    // m_ok needs, in order, an open descriptor, the blocking exclusive lock, a regular file behind
    // that very descriptor and a complete read; when any step fails the destructor still closes
    // whatever was opened.
    explicit LockedHandoff(const std::string& path) : m_fd(openPrivate(path)) {
        struct stat info {};
        m_ok = m_fd >= 0 && lockFile(m_fd, LOCK_EX) && ::fstat(m_fd, &info) == 0 &&
               S_ISREG(info.st_mode) && readAll();
    }
    ~LockedHandoff() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    LockedHandoff(const LockedHandoff&) = delete;
    LockedHandoff& operator=(const LockedHandoff&) = delete;

    bool ok() const { return m_ok; }

    // The pending requests in order, empty values left out.
    std::vector<std::string> pending() const {
        // The map orders requests by place, so "Path3" comes before "Path10" whatever their order
        // in the file; on a duplicate place the first line wins, and gaps are skipped: "Path=a"
        // and "Path5=b" give {a, b}.
        std::map<int, std::string> byPlace;
        forEachRequestLine([&](std::size_t, int place, std::string value) {
            if (!value.empty() && !byPlace.count(place))
                byPlace.emplace(place, std::move(value));
        });
        std::vector<std::string> requests;
        for (auto& [place, value] : byPlace)
            requests.push_back(std::move(value));
        return requests;
    }

    // Replaces every request line by `requests` ("Path" first, empty when there are none).
    bool write(const std::vector<std::string>& requests) {
        // The block always has at least one line: {} gives "Path=\n" and {a, b} gives
        // "Path=a\nPath2=b\n".
        std::vector<std::size_t> requestLines;
        forEachRequestLine(
            [&](std::size_t line, int, std::string) { requestLines.push_back(line); });
        std::string block;
        for (std::size_t k = 0; k < std::max<std::size_t>(requests.size(), 1); ++k) {
            block.append(kKey);
            if (k > 0)
                block += std::to_string(k + 1);
            block += '=';
            if (k < requests.size())
                block += EscapeLinePath(requests[k]);
            block += '\n';
        }
        std::string text;
        bool placed = false;
        // The block takes the place of the first old request line and every other old request line
        // is dropped; when there was none, it follows the group header.
        for (std::size_t k = 0; k < m_lines.size(); ++k) {
            if (std::find(requestLines.begin(), requestLines.end(), k) != requestLines.end()) {
                if (!placed)
                    text += block;
                placed = true;
                continue;
            }
            text += m_lines[k];
            // Lines were split on '\n' only, so each keeps its own CR; the final break is written
            // back only if the file had one.
            if (k + 1 < m_lines.size() || m_endsWithBreak)
                text += '\n';
            if (!placed && m_groupLine && *m_groupLine == k) {
                text += block;
                placed = true;
            }
        }
        // Without a "NewFile" group, a header and the block are appended, after a line break if
        // the last line had none.
        if (!placed) {
            if (!text.empty() && text.back() != '\n')
                text += '\n';
            text.append("[").append(kGroup).append("]\n").append(block);
        }
        return replaceContents(text);
    }

private:
    // Reads through the locked descriptor; a trailing '\n' produces no empty last line. Only the
    // first group named "NewFile" in any case is used.
    bool readAll() {
        std::string text;
        if (!ReadFromStart(m_fd, 0, text))
            return false;
        m_endsWithBreak = !text.empty() && text.back() == '\n';
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            const std::size_t stop = end == std::string::npos ? text.size() : end;
            m_lines.push_back(text.substr(start, stop - start));
            start = stop + 1;
        }
        for (std::size_t k = 0; k < m_lines.size(); ++k) {
            const auto group = groupOf(m_lines[k]);
            if (group && sameName(*group, kGroup)) {
                m_groupLine = k;
                break;
            }
        }
        return true;
    }

    template <typename Visit> void forEachRequestLine(Visit visit) const {
        if (!m_groupLine)
            return;
        // Visits only the lines between that group's header and the next group line, handing each
        // request's index, place and value to visit.
        for (std::size_t k = *m_groupLine + 1; k < m_lines.size() && !groupOf(m_lines[k]); ++k) {
            if (auto request = requestOf(m_lines[k]))
                visit(k, request->first, std::move(request->second));
        }
    }

    // In place: the lock belongs to this very file, which a rename would replace.
    bool replaceContents(const std::string& text) {
        // Truncating first keeps a tail of longer old contents from surviving after the new text.
        std::size_t written = 0;
        return ::ftruncate(m_fd, 0) == 0 && WriteFromStart(m_fd, text, written);
    }

    int m_fd;
    bool m_ok = false;
    std::vector<std::string> m_lines;
    bool m_endsWithBreak = false;
    // Index into m_lines of the group header; empty when the file has no such group.
    std::optional<std::size_t> m_groupLine;
};

} // namespace

// An empty path leaves the state Unavailable without opening anything.
InstanceLock::InstanceLock(const std::string& lockFile) {
    if (lockFile.empty())
        return;
    m_fd = openPrivate(lockFile);
    if (m_fd < 0)
        return;
    int result;
    do
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    // The lock is tried without blocking: EWOULDBLOCK means another process holds it (Taken); any
    // other error leaves Unavailable.
    if (result == 0)
        m_state = State::Held;
    else if (errno == EWOULDBLOCK)
        m_state = State::Taken;
    // The descriptor stays open only while Held, because closing it releases the lock.
    if (m_state != State::Held) {
        ::close(m_fd);
        m_fd = -1;
    }
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The directory is joined as given, so it must end in '/': "/cfg/" and "/usr/bin/kalvo" give
// "/cfg/kalvo.lock". A path ending in '/' has no name and yields an empty result, which
// InstanceLock treats as Unavailable.
std::string InstanceLockPath(const std::string& directory, const std::string& executablePath) {
    if (directory.empty())
        return {};
    const auto slash = executablePath.find_last_of('/');
    const std::string name =
        slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    return name.empty() ? std::string() : directory + name + ".lock";
}

std::vector<std::string> HandOffRequests(const std::vector<std::string>& arguments) {
    std::vector<std::string> requests;
    for (const std::string& argument : arguments) {
        if (argument.empty())
            continue;
        std::error_code error;
        // std::filesystem::absolute does not check that the file exists; should it fail, the
        // argument is handed over as it was given.
        const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
        requests.push_back(error ? argument : absolute.string());
    }
    if (requests.empty())
        requests.emplace_back(kActiveProgram);
    return requests;
}

// Reading the pending requests and writing them back happen under one lock, so two second starts
// at once cannot overwrite each other's requests. Empty requests are dropped, and duplicates are
// kept.
bool HandOff(const std::string& handoffFile, const std::vector<std::string>& requests) {
    if (handoffFile.empty())
        return false;
    LockedHandoff file(handoffFile);
    if (!file.ok())
        return false;
    std::vector<std::string> all = file.pending();
    for (const std::string& request : requests) {
        if (!request.empty())
            all.push_back(request);
    }
    return file.write(all);
}

std::vector<std::string> TakeHandedOff(const std::string& handoffFile) {
    if (handoffFile.empty())
        return {};
    LockedHandoff file(handoffFile);
    if (!file.ok())
        return {};
    // When nothing is pending the file is not rewritten; when clearing fails, nothing is returned,
    // so a request is only handed out after it has been cleared.
    std::vector<std::string> requests = file.pending();
    // Cleared before anything is opened: an open that shows a box lets the next tick run.
    if (!requests.empty() && !file.write({}))
        return {};
    return requests;
}

} // namespace kalvo
