// The per-user freedesktop registration: MIME package, desktop entry and mimeapps.list default.
#include "desktop/core/fileassociation.h"

#include "desktop/core/mimeappslines.h"
#include "files/safesave.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

// The two keys that carry a Record inside the desktop entry. parseRecord matches exactly these
// names, so renaming either makes entries already on disk read as an empty Record.
constexpr const char* kPreviousKey = "X-Kalvo-Previous-Default";
constexpr const char* kCreatedKey = "X-Kalvo-Created";

// What a registration changed beyond its own two files, kept in its desktop entry so that
// removal can undo exactly that, even in a later run of the program.
struct Record {
    // Set only when our line replaced another default for the type. Removal then writes this line
    // back instead of deleting the key. Each flag below marks a directory or mimeapps.list part
    // this program created, and only those are taken away again.
    std::optional<std::string> previousLine; // the replaced default line, without its line end
    bool applicationsDir = false;
    bool mimeDir = false;
    bool packagesDir = false;
    bool mimeappsFile = false;
    bool defaultGroup = false;
    bool lineEnd = false; // a line end was added to mimeapps.list's unterminated last line
};

// All filled by pathsFor. For example, extension "HEX" with dataHome "/home/u/.local/share" gives
// desktopId "kalvo-hex.desktop", desktopFile ".../applications/kalvo-hex.desktop" and packageFile
// ".../mime/packages/kalvo-hex.xml".
struct Paths {
    std::string mimeType;
    std::string desktopId;
    std::string applicationsDir;
    std::string desktopFile;
    std::string mimeDir;
    std::string packagesDir;
    std::string packageFile;
    std::string mimeapps;
};

// A file's state before a change: whether it was there and its bytes.
struct Snapshot {
    // false means open reported ENOENT. restore then deletes the file rather than writing empty
    // bytes.
    bool exists = false;
    std::string bytes;
};

// Lowers ASCII only, whatever the locale, so "HEX" and "Hex" give the same ids and glob.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Looks only at the first character. An empty string is not absolute, which is how an empty
// xdgHome result gets rejected.
bool absolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// Rejects bytes below 0x20 and DEL. A newline in the executable or type name would otherwise split
// a line of the line-based desktop entry. UTF-8 bytes (0x80 and up) pass.
bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// A relative or unset variable is ignored. The home then comes from HOME if absolute, else from
// the effective user's passwd entry. The result is empty when neither yields an absolute path.
std::string xdgHome(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value;
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    }
    if (!absolute(home))
        return {};
    // Trailing slashes are trimmed. HOME "/home/u/" gives "/home/u/.config", and HOME "/" gives
    // "/.config" rather than "//.config".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? std::string() : home) + "/" + fallbackBelowHome;
}

// Desktop entry string escapes, so any recorded line survives the round trip.
std::string escapeValue(const std::string& text) {
    std::string out;
    // Example: a previous line "text/x-ihex=a b.desktop;" is stored as
    // "text/x-ihex=a\sb.desktop;". The '=' and ';' can stay because parseRecord splits only at the
    // first '='. Escaping '\n' keeps the value on one line.
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ' ':
            out += "\\s";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Undoes escapeValue: "\\" gives one backslash. An unknown escape such as "\q" gives "q", and a
// lone backslash at the very end is kept as is.
std::string unescapeValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 's':
            out += ' ';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        default:
            out += text[i];
        }
    }
    return out;
}

// The program path as the first word of an Exec key: always quoted (the start command line is
// the path in double quotes), with the quoting rules' escapes and then the string escapes.
std::string execProgram(const std::string& path) {
    // Example: /opt/a"b is first quoted as "/opt/a\"b", then its backslash is doubled by the
    // string escape, giving "/opt/a\\"b". '%' becomes "%%" so it is not read as a field code like
    // the %f that follows.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

// NoDisplay keeps the entry out of menus, and " %f" hands over a single file. After the standard
// keys come the record keys: only true flags are listed, each ended by ';'. For example,
// "X-Kalvo-Created=applications;mimeapps-line-end;". The key is left out entirely when no flag is
// set.
std::string desktopEntry(const std::string& executable, const std::string& mimeType,
                         const Record& record) {
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Kalvo\n"
                       "Icon=kalvo\n"
                       "Exec=" +
                       execProgram(executable) +
                       " %f\n"
                       "Terminal=false\n"
                       "NoDisplay=true\n"
                       "MimeType=" +
                       mimeType + ";\n";
    if (record.previousLine)
        text += std::string(kPreviousKey) + "=" + escapeValue(*record.previousLine) + "\n";
    std::string created;
    const std::pair<bool, const char*> flags[] = {
        {record.applicationsDir, "applications"}, {record.mimeDir, "mime"},
        {record.packagesDir, "packages"},         {record.mimeappsFile, "mimeapps-file"},
        {record.defaultGroup, "mimeapps-group"},  {record.lineEnd, "mimeapps-line-end"}};
    for (const auto& [set, name] : flags)
        if (set)
            created += std::string(name) + ";";
    if (!created.empty())
        text += std::string(kCreatedKey) + "=" + created + "\n";
    return text;
}

// Reads only the two record keys from any line, in any group. A missing key leaves its defaults,
// so an entry without them restores nothing and removes no directory.
Record parseRecord(const std::string& entry) {
    Record record;
    std::size_t pos = 0;
    while (pos < entry.size()) {
        std::size_t end = entry.find('\n', pos);
        if (end == std::string::npos)
            end = entry.size();
        const std::string line = entry.substr(pos, end - pos);
        pos = end + 1;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the key is trimmed. Spaces after '=' stay part of the recorded line.
        const std::string key = mimeappslist::Trim(line.substr(0, eq));
        const std::string value = line.substr(eq + 1);
        if (key == kPreviousKey) {
            record.previousLine = unescapeValue(value);
        } else if (key == kCreatedKey) {
            // The leading ';' makes has() match whole names only. ";mime;" is not found inside
            // ";mimeapps-file;", so the mime flag and the mimeapps flags stay apart.
            const std::string list = ";" + value;
            auto has = [&](const char* name) {
                return list.find(";" + std::string(name) + ";") != std::string::npos;
            };
            record.applicationsDir = has("applications");
            record.mimeDir = has("mime");
            record.packagesDir = has("packages");
            record.mimeappsFile = has("mimeapps-file");
            record.defaultGroup = has("mimeapps-group");
            record.lineEnd = has("mimeapps-line-end");
        }
    }
    return record;
}

// Only the type name is escaped, as element text (&, <, >). The package declares the type a
// subclass of text/plain and globs the lowered extension.
std::string mimePackage(const std::string& mimeType, const std::string& extension,
                        const std::string& typeName) {
    std::string comment;
    for (char c : typeName) {
        if (c == '&')
            comment += "&amp;";
        else if (c == '<')
            comment += "&lt;";
        else if (c == '>')
            comment += "&gt;";
        else
            comment += c;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           mimeType +
           "\">\n"
           "    <comment>" +
           comment +
           "</comment>\n"
           "    <sub-class-of type=\"text/plain\"/>\n"
           "    <glob pattern=\"*." +
           lower(extension) +
           "\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// ----- files -----

bool readFile(const std::string& path, Snapshot& snapshot) {
    // Reset first so an absent file leaves empty bytes. The return is true for absence and false
    // for any other open or read error. Reads interrupted by EINTR are retried.
    snapshot = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    snapshot.exists = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        snapshot.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// A symbolic link (a managed dotfile) keeps pointing where it did; owner, mode and links stay.
bool replaceFile(const std::string& path, const std::string& bytes) {
    return Saved(SaveFileBytes(path, bytes));
}

bool removeFile(const std::string& path) {
    // An already missing file counts as removed, so removal and rollback may run on files that are
    // gone.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Puts a file back as its Snapshot saw it: the old bytes are rewritten, or the file is deleted if
// it did not exist.
bool restore(const std::string& path, const Snapshot& before) {
    return before.exists ? replaceFile(path, before.bytes) : removeFile(path);
}

// Creates the directory (its parents must exist); `created` tells whether it was made here.
bool makeDirectory(const std::string& path, bool& created) {
    // An existing path is accepted only if it is a directory, and then created stays false. That
    // way the record never claims a directory the user already had. A failing call also leaves
    // created false.
    created = false;
    if (::mkdir(path.c_str(), 0755) == 0) {
        created = true;
        return true;
    }
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The XDG base directory and any missing parents; those count as the user's, not ours.
bool makeBaseDirectory(const std::string& path) {
    // Errors come back through ec rather than as exceptions. is_directory also rejects an existing
    // non-directory.
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec && std::filesystem::is_directory(path, ec);
}

// On a missing or unreadable path is_empty sets ec and returns false. Such a directory counts as
// not empty, so nothing gets deleted.
bool directoryIsEmpty(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_empty(path, ec) && !ec;
}

// Relative and empty PATH entries are skipped, so the current directory is never searched. The
// first regular, executable file wins. An unset PATH falls back to the fixed list.
std::string findProgram(const char* name) {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    // The "<=" lets the segment after the last ':' be visited too. A trailing ':' yields an empty
    // segment that is skipped.
    while (pos <= path.size()) {
        std::size_t end = path.find(':', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = path.substr(pos, end - pos);
        pos = end + 1;
        if (!absolute(dir))
            continue;
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Rebuilds the user's MIME database from its packages. Without the tool the packages still take
// effect at the next rebuild by any other program, so its absence is no failure.
bool updateMimeDatabase(const std::string& mimeDir) {
    const std::string tool = findProgram("update-mime-database");
    if (tool.empty())
        return true;
    // argv[0] is the bare name, while execv runs the full path findProgram found.
    std::vector<char*> argv = {const_cast<char*>("update-mime-database"),
                               const_cast<char*>(mimeDir.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // In the child, a failed execv ends with _exit(127), which skips the parent's exit handlers
    // and buffered output. The parent then sees a nonzero status.
    if (pid == 0) {
        // The registration reports nothing, so the tool's own messages go nowhere.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid is retried after EINTR. Only a normal exit with status 0 counts; a child ended by a
    // signal is a failure.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ----- mimeapps.list -----

// mimeapps.list with this program as the type's default; fills the mimeapps part of `record`.
std::string withOurDefault(const Snapshot& mimeapps, const Paths& paths, Record& record,
                           const std::optional<Record>& earlier) {
    // The line this program adds, e.g. "text/x-ihex=kalvo-hex.desktop;\n".
    const std::string ourLine = paths.mimeType + "=" + paths.desktopId + ";\n";
    // Clears the mimeapps fields so nothing from the caller's record survives. Each branch below
    // then sets exactly what it changes.
    record.previousLine.reset();
    record.mimeappsFile = record.defaultGroup = record.lineEnd = false;
    if (!mimeapps.exists) {
        record.mimeappsFile = record.defaultGroup = true;
        return std::string(mimeappslist::kDefaultGroup) + "\n" + ourLine;
    }
    std::vector<std::string> lines = mimeappslist::SplitLines(mimeapps.bytes);
    const mimeappslist::DefaultKey at = mimeappslist::FindDefaultKey(lines, paths.mimeType);
    // The type already has a default key. If it names only our desktop id, the file is returned
    // unchanged and the first registration's record is copied. Otherwise the key is replaced.
    if (at.key >= 0) {
        std::string& line = lines[static_cast<std::size_t>(at.key)];
        if (mimeappslist::NamesOnly(line, paths.desktopId)) {
            // Registered already: what the first registration recorded still holds.
            if (earlier) {
                record.previousLine = earlier->previousLine;
                record.mimeappsFile = earlier->mimeappsFile;
                record.defaultGroup = earlier->defaultGroup;
                record.lineEnd = earlier->lineEnd;
            }
            return mimeapps.bytes;
        }
        record.previousLine = mimeappslist::WithoutLineEnd(line);
        // The old line is kept without its ending for previousLine. The new line takes whatever
        // ending LineEnd finds on the replaced one, so the rest of the file keeps its bytes.
        line = mimeappslist::WithoutLineEnd(ourLine) + mimeappslist::LineEnd(line);
        return mimeappslist::JoinLines(lines);
    }
    // The group exists but has no key for the type, so our line goes right after the header. If
    // the header was the unterminated last line, a '\n' is added first, so the two do not join on
    // one line; that addition is recorded.
    if (at.group >= 0) {
        std::string& header = lines[static_cast<std::size_t>(at.group)];
        if (mimeappslist::LineEnd(header).empty()) {
            header += "\n";
            record.lineEnd = true;
        }
        lines.insert(lines.begin() + at.group + 1, ourLine);
        return mimeappslist::JoinLines(lines);
    }
    // No default group at all: the group and our line are appended at the end. This goes after a
    // '\n' that is added only when the last line lacked one.
    std::string text = mimeapps.bytes;
    if (!text.empty() && text.back() != '\n') {
        text += "\n";
        record.lineEnd = true;
    }
    record.defaultGroup = true;
    return text + mimeappslist::kDefaultGroup + "\n" + ourLine;
}

// mimeapps.list without our default; nullopt when the file should go away altogether.
std::optional<std::string> withoutOurDefault(const std::string& text, const Paths& paths,
                                             const Record& record) {
    // If the key is missing or now names anything but our id, the text comes back unchanged.
    std::vector<std::string> lines = mimeappslist::SplitLines(text);
    const mimeappslist::DefaultKey at = mimeappslist::FindDefaultKey(lines, paths.mimeType);
    if (at.key < 0 ||
        !mimeappslist::NamesOnly(lines[static_cast<std::size_t>(at.key)], paths.desktopId))
        return text; // another program's default now, or none: not ours to change
    // When a line was replaced, that line is written back in place, keeping the current line
    // ending.
    if (record.previousLine) {
        std::string& line = lines[static_cast<std::size_t>(at.key)];
        line = *record.previousLine + mimeappslist::LineEnd(line);
        return mimeappslist::JoinLines(lines);
    }
    lines.erase(lines.begin() + at.key);
    const auto group = static_cast<std::size_t>(at.group);
    // The group is empty once its next line is another header or the file ends. The header goes
    // only if it is empty and this program created it.
    const bool groupEmpty =
        group + 1 == lines.size() || mimeappslist::IsGroupHeader(lines[group + 1]);
    if (record.defaultGroup && groupEmpty)
        lines.erase(lines.begin() + at.group);
    std::string result = mimeappslist::JoinLines(lines);
    // nullopt (delete the file) only when this program created the file and nothing is left in it.
    if (record.mimeappsFile && result.empty())
        return std::nullopt;
    // Takes back the added '\n'. Example: the user's "a=b" without a line end became
    // "a=b\n[group]\nour line". Removing our line and the created group leaves "a=b\n", and
    // popping gives "a=b" again.
    if (record.lineEnd && !result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

// Fails when the extension has no known MIME type or when either home is relative or empty.
std::optional<Paths> pathsFor(const std::string& extension, const AssociationTarget& target) {
    Paths paths;
    paths.mimeType = MimeTypeForExtension(extension);
    if (paths.mimeType.empty() || !absolute(target.dataHome) || !absolute(target.configHome))
        return std::nullopt;
    const std::string name = "kalvo-" + lower(extension);
    paths.desktopId = name + ".desktop";
    paths.applicationsDir = target.dataHome + "/applications";
    paths.desktopFile = paths.applicationsDir + "/" + paths.desktopId;
    paths.mimeDir = target.dataHome + "/mime";
    paths.packagesDir = paths.mimeDir + "/packages";
    paths.packageFile = paths.packagesDir + "/" + name + ".xml";
    paths.mimeapps = target.configHome + "/mimeapps.list";
    return paths;
}

// Takes the user's MIME database back to what `record` says existed before.
bool undoMimeDirectories(const Paths& paths, const Record& record) {
    // When this program made mime/ and no package is left, the whole tree goes and the tool is not
    // run.
    if (record.mimeDir && directoryIsEmpty(paths.packagesDir)) {
        // Everything else below it was generated from packages that are now gone.
        std::error_code ec;
        std::filesystem::remove_all(paths.mimeDir, ec);
        return !ec;
    }
    // packages/ is removed only if ours and empty. An rmdir failure is ignored, since the
    // directory only stays.
    if (record.packagesDir && directoryIsEmpty(paths.packagesDir))
        ::rmdir(paths.packagesDir.c_str());
    // The database is rebuilt from the remaining packages so it forgets the removed type.
    if (!updateMimeDatabase(paths.mimeDir))
        return false;
    // The tool drops the type's file but keeps its media folder ("text/") even when empty.
    const std::string media =
        paths.mimeDir + "/" + paths.mimeType.substr(0, paths.mimeType.find('/'));
    ::rmdir(media.c_str());
    return true;
}

// Used for applications/, which holds other programs' entries too.
void removeDirectoryIfEmpty(const std::string& path) {
    ::rmdir(path.c_str()); // fails, as wanted, once anything else lives there
}

} // namespace

// When readlink fails, executable stays empty, and AssociateExtension then rejects it as not
// absolute.
AssociationTarget DefaultAssociationTarget() {
    AssociationTarget target;
    char exe[PATH_MAX];
    // readlink writes no terminating NUL, so n bytes are assigned explicitly.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0)
        target.executable.assign(exe, static_cast<std::size_t>(n));
    target.dataHome = xdgHome("XDG_DATA_HOME", ".local/share");
    target.configHome = xdgHome("XDG_CONFIG_HOME", ".config");
    return target;
}

// Only "hex", in any letter case, is known. Every other extension gives an empty string, which
// makes pathsFor fail.
std::string MimeTypeForExtension(const std::string& extension) {
    return lower(extension) == "hex" ? "text/x-ihex" : std::string();
}

// All three files are snapshotted before anything changes, so an unreadable file stops the call
// with nothing touched.
bool AssociateExtension(const std::string& extension, const std::string& typeName,
                        const AssociationTarget& target) {
    const std::optional<Paths> found = pathsFor(extension, target);
    if (!found || !absolute(target.executable) || hasControlCharacter(target.executable) ||
        hasControlCharacter(typeName))
        return false;
    const Paths& paths = *found;

    Snapshot desktopBefore, packageBefore, mimeappsBefore;
    if (!readFile(paths.desktopFile, desktopBefore) ||
        !readFile(paths.packageFile, packageBefore) || !readFile(paths.mimeapps, mimeappsBefore))
        return false;
    std::optional<Record> earlier;
    if (desktopBefore.exists)
        earlier = parseRecord(desktopBefore.bytes);

    Record record;
    // Directory flags from an earlier registration carry over. Re-registering must not forget
    // directories the first registration created.
    if (earlier) {
        record.applicationsDir = earlier->applicationsDir;
        record.mimeDir = earlier->mimeDir;
        record.packagesDir = earlier->packagesDir;
    }
    bool created = false;
    Record made; // the directories this call creates, taken back if it fails
    // Base directories and their parents are never recorded, so removal leaves them to the user.
    if (!makeBaseDirectory(target.dataHome) || !makeBaseDirectory(target.configHome))
        return false;
    bool ok = makeDirectory(paths.applicationsDir, created);
    made.applicationsDir = created;
    // A failing makeDirectory sets created to false, so once ok is false, the later made flags
    // stay false.
    ok = ok && makeDirectory(paths.mimeDir, created);
    made.mimeDir = created;
    ok = ok && makeDirectory(paths.packagesDir, created);
    made.packagesDir = created;
    record.applicationsDir |= made.applicationsDir;
    record.mimeDir |= made.mimeDir;
    record.packagesDir |= made.packagesDir;

    // Worked out before any write, because it fills the mimeapps part of record, which the desktop
    // entry written below must carry.
    const std::string mimeapps = withOurDefault(mimeappsBefore, paths, record, earlier);

    bool wrotePackage = false, wroteDesktop = false, wroteMimeapps = false;
    // The order is package, database, desktop entry, and then mimeapps.list. This way the default
    // is set only after the entry it names exists.
    ok = ok && (wrotePackage = replaceFile(paths.packageFile,
                                           mimePackage(paths.mimeType, extension, typeName)));
    ok = ok && updateMimeDatabase(paths.mimeDir);
    ok = ok && (wroteDesktop = replaceFile(
                    paths.desktopFile, desktopEntry(target.executable, paths.mimeType, record)));
    // Left alone when the bytes would not change. A missing file is always written.
    if (ok && (!mimeappsBefore.exists || mimeapps != mimeappsBefore.bytes))
        ok = wroteMimeapps = replaceFile(paths.mimeapps, mimeapps);
    if (ok)
        return true;

    // Rollback runs in reverse order and undoes only the directories this call made (made), not
    // those recorded earlier.
    if (wroteMimeapps)
        restore(paths.mimeapps, mimeappsBefore);
    if (wroteDesktop)
        restore(paths.desktopFile, desktopBefore);
    if (wrotePackage)
        restore(paths.packageFile, packageBefore);
    // A package written here means the database was possibly rebuilt with it. undoMimeDirectories
    // rebuilds it again after the restore.
    if (wrotePackage || made.mimeDir || made.packagesDir)
        undoMimeDirectories(paths, made);
    if (made.applicationsDir)
        removeDirectoryIfEmpty(paths.applicationsDir);
    return false;
}

// typeName is unused here. Without a desktop entry the Record is empty: our default key and files
// are still removed, but no directory is.
bool RemoveAssociation(const std::string& extension, const std::string& /*typeName*/,
                       const AssociationTarget& target) {
    const std::optional<Paths> found = pathsFor(extension, target);
    if (!found)
        return false;
    const Paths& paths = *found;

    Snapshot desktop, package, mimeapps;
    if (!readFile(paths.desktopFile, desktop) || !readFile(paths.packageFile, package) ||
        !readFile(paths.mimeapps, mimeapps))
        return false;
    const Record record = desktop.exists ? parseRecord(desktop.bytes) : Record{};

    bool ok = true;
    // An unchanged result is not rewritten.
    if (mimeapps.exists) {
        const std::optional<std::string> rest = withoutOurDefault(mimeapps.bytes, paths, record);
        if (!rest)
            ok = removeFile(paths.mimeapps);
        else if (*rest != mimeapps.bytes)
            ok = replaceFile(paths.mimeapps, *rest);
    }
    // The desktop entry carries the record, so it goes only once mimeapps.list is put back.
    ok = ok && removeFile(paths.desktopFile) && removeFile(paths.packageFile);
    // The database is touched only if a package existed or directories may need removing.
    if (ok && (package.exists || record.mimeDir || record.packagesDir))
        ok = undoMimeDirectories(paths, record);
    if (ok && record.applicationsDir)
        removeDirectoryIfEmpty(paths.applicationsDir);
    return ok;
}

} // namespace kalvo
