// Parsing, editing and safe rewriting of INI text files.
#include "prefs/inidocument.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimLeft(const std::string& s) {
    std::size_t b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    return s.substr(b);
}

std::string trimRight(const std::string& s) {
    std::size_t e = s.size();
    while (e > 0 && isBlank(s[e - 1]))
        --e;
    return s.substr(0, e);
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool namesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// Each byte of the program's text is taken as the character with that code.
std::string bytesToUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// The reverse of bytesToUtf8; a character above 255 or a broken sequence gives empty text.
std::string utf8ToBytes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += text[i];
            continue;
        }
        if ((b != 0xC2 && b != 0xC3) || i + 1 >= text.size())
            return {};
        const auto c = static_cast<unsigned char>(text[i + 1]);
        if ((c & 0xC0) != 0x80)
            return {};
        out += static_cast<char>(((b & 0x1F) << 6) | (c & 0x3F));
        ++i;
    }
    return out;
}

bool readWhole(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool writeWhole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A file without the owner's write bit counts as read-only even for root, as the read-only
// attribute does elsewhere; the user cleared that bit to keep the file as it is.
bool modeAllowsWriting(const struct stat& st) {
    return (st.st_mode & S_IWUSR) != 0;
}

// Whether a file may be written at path: it does not exist yet, or it is a regular file that
// opens for writing.
bool writableTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || !modeAllowsWriting(st))
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Replaces the file at path by text through a temporary file in the same directory, so that the
// old content stays whole until the new one is complete on disk. A link is followed, so that it
// stays a link. Mode and owner of an existing file are kept.
bool replaceFile(const std::string& path, const std::string& text) {
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real == nullptr)
            return false;
        target = real;
        std::free(real);
    }

    mode_t mode = S_IRUSR | S_IWUSR;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode))
            return false;
        mode = st.st_mode & 07777;
    }

    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp = (dir.empty() ? std::string() : dir) + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return false;

    bool ok = writeWhole(fd, text) && ::fsync(fd) == 0 && ::fchmod(fd, mode) == 0;
    if (ok && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Only root gets here with someone else's file; keeping its owner matters more than
        // the write, but a failure to do so is not worth losing the settings.
        [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
    ok = (::close(fd) == 0) && ok;
    if (ok)
        ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    const int dirFd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace

bool ReplaceFileText(const std::string& path, const std::string& text) {
    return !path.empty() && writableTarget(path) && replaceFile(path, text);
}

IniDocument::~IniDocument() {
    closeIni();
}

std::vector<IniNode> IniDocument::parseText(const std::string& text) {
    std::vector<IniNode> nodes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = trimLeft(text.substr(pos, end - pos));
        pos = text.find_first_not_of("\r\n", end);
        if (pos == std::string::npos)
            pos = text.size();
        if (line.empty())
            continue;

        IniNode node;
        if (line[0] == ';') {
            node.kind = IniNode::Kind::Comment;
            node.name = line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1);
        } else if (line[0] == '[') {
            node.kind = IniNode::Kind::Group;
            const std::size_t close = line.find(']', 1);
            node.name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else {
            node.kind = IniNode::Kind::Key;
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) {
                node.name = trimRight(line);
            } else {
                node.name = trimRight(line.substr(0, eq));
                node.value = trimLeft(line.substr(eq + 1));
            }
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::string IniDocument::renderText(const std::vector<IniNode>& nodes, Encoding encoding) {
    std::string out;
    if (nodes.empty())
        return out;
    if (encoding == Encoding::Utf8)
        out += std::string(kBom) + "\r\n";
    // An ANSI text that began with the BOM's bytes (a key name such as "п»ї…" in Windows-1251)
    // would be read back as UTF-8 and lose that key and its other non-ASCII bytes.
    else if (nodes.front().kind == IniNode::Kind::Key && nodes.front().name.starts_with(kBom))
        out += "\r\n";
    for (const IniNode& n : nodes) {
        switch (n.kind) {
        case IniNode::Kind::Group:
            out += "[" + n.name + "]";
            break;
        case IniNode::Kind::Comment:
            out += "; " + n.name;
            break;
        case IniNode::Kind::Key:
            out += n.name + " = " + n.value;
            break;
        }
        out += "\r\n";
    }
    return out;
}

std::int32_t IniDocument::parseDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic wraps where a signed overflow would be undefined; the result keeps
    // the low 32 bits of an over-long number.
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    if (negative)
        value = 0u - value;
    return static_cast<std::int32_t>(value);
}

bool IniDocument::openIni(const std::string& path) {
    closeIni();
    m_path = path;
    if (path.empty())
        return false;

    constexpr int kFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Binding binding = Binding::ReadWrite;
    int fd = ::open(path.c_str(), O_RDWR | kFlags);
    if (fd < 0) {
        binding = Binding::ReadOnly;
        fd = ::open(path.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0)
        return false;

    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !readWhole(fd, text)) {
        ::close(fd);
        return false;
    }
    if (binding == Binding::ReadWrite && !modeAllowsWriting(st))
        binding = Binding::ReadOnly;

    m_fd = fd;
    m_binding = binding;
    if (text.compare(0, 3, kBom) == 0) {
        m_encoding = Encoding::Utf8;
        text.erase(0, 3);
    }
    m_nodes = parseText(text);
    return true;
}

bool IniDocument::createIni(const std::string& path) {
    closeIni();
    m_path = path;
    if (path.empty())
        return false;

    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || !modeAllowsWriting(st)))
        return false;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
               S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_binding = Binding::ReadWrite;
    m_encoding = Encoding::Ansi;
    return true;
}

bool IniDocument::selectGroup(const std::string& name) {
    m_groupPending = false;
    m_pendingGroup.clear();
    m_currentGroup = kNoGroup;
    if (name.empty())
        return true;
    const std::string wanted = toDocument(name);
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].kind == IniNode::Kind::Group && namesEqual(m_nodes[i].name, wanted)) {
            m_currentGroup = i;
            return true;
        }
    }
    m_groupPending = true;
    m_pendingGroup = name;
    return false;
}

std::int32_t IniDocument::readInt(const std::string& key, std::int32_t defaultValue) const {
    const IniNode* node = findKey(key);
    return node ? parseDecimal(node->value) : defaultValue;
}

std::string IniDocument::readString(const std::string& key, const std::string& defaultValue) const {
    const IniNode* node = findKey(key);
    if (!node)
        return defaultValue;
    const std::string value = trimRight(trimLeft(node->value));
    return m_encoding == Encoding::Utf8 ? utf8ToBytes(value) : value;
}

void IniDocument::writeInt(const std::string& key, std::int32_t value) {
    writeString(key, std::to_string(value));
}

void IniDocument::writeString(const std::string& key, const std::string& text) {
    if (!canAccess())
        return;
    if (m_groupPending) {
        m_nodes.push_back({IniNode::Kind::Group, toDocument(m_pendingGroup), {}});
        m_currentGroup = m_nodes.size() - 1;
        m_groupPending = false;
        m_pendingGroup.clear();
    }
    // A line break in a value would end the key line and let the rest of the value pose as
    // other groups and keys (a file name may hold one); such a value is stored as empty.
    const bool breaksLine = text.find_first_of("\r\n") != std::string::npos;
    const std::string value = toDocument(breaksLine ? std::string() : text);
    const std::string name = toDocument(key);

    const std::size_t end = sectionEnd();
    for (std::size_t i = sectionBegin(); i < end; ++i) {
        IniNode& n = m_nodes[i];
        if (n.kind == IniNode::Kind::Key && namesEqual(n.name, name)) {
            n.name = name;
            n.value = value;
            m_dirty = true;
            return;
        }
    }
    m_nodes.insert(m_nodes.begin() + static_cast<std::ptrdiff_t>(end),
                   {IniNode::Kind::Key, name, value});
    m_dirty = true;
}

void IniDocument::closeIni() {
    if (m_dirty) {
        const std::string text = renderText(m_nodes, m_encoding);
        if (m_binding == Binding::ReadWrite)
            replaceFile(m_path, text);
        else if (m_binding == Binding::None && !m_path.empty() && writableTarget(m_path))
            replaceFile(m_path, text);
        // Read-only: the changes are dropped, silently, and the file stays as it is.
    }
    release();
}

void IniDocument::release() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_binding = Binding::None;
    m_nodes.clear();
    m_path.clear();
    m_currentGroup = kNoGroup;
    m_pendingGroup.clear();
    m_groupPending = false;
    m_dirty = false;
    m_encoding = Encoding::Ansi;
}

std::string IniDocument::toDocument(const std::string& programText) const {
    return m_encoding == Encoding::Utf8 ? bytesToUtf8(programText) : programText;
}

std::size_t IniDocument::sectionBegin() const {
    return m_currentGroup == kNoGroup ? 0 : m_currentGroup + 1;
}

std::size_t IniDocument::sectionEnd() const {
    for (std::size_t i = sectionBegin(); i < m_nodes.size(); ++i) {
        if (m_nodes[i].kind == IniNode::Kind::Group)
            return i;
    }
    return m_nodes.size();
}

const IniNode* IniDocument::findKey(const std::string& key) const {
    if (!canAccess() || m_groupPending)
        return nullptr;
    const std::string wanted = toDocument(key);
    const std::size_t end = sectionEnd();
    for (std::size_t i = sectionBegin(); i < end; ++i) {
        const IniNode& n = m_nodes[i];
        if (n.kind == IniNode::Kind::Key && namesEqual(n.name, wanted))
            return &n;
    }
    return nullptr;
}

bool IniDocument::canAccess() const {
    return m_binding != Binding::None || !m_path.empty();
}

} // namespace kalvo
