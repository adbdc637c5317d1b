// The in-memory model of one INI text file: groups, keys and comments kept in file order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvo {

// Makes the file at path hold exactly text the way closeIni writes a settings file: through a
// temporary file beside it that is renamed over it, following a link, keeping mode and owner.
// False, with the file untouched, when path names something other than a regular file, a file
// without its owner's write bit, or the text cannot be written whole.
bool ReplaceFileText(const std::string& path, const std::string& text);

struct IniNode {
    enum class Kind { Group, Comment, Key };
    Kind kind = Kind::Key;
    std::string name;  // group or key name; the text of a comment
    std::string value; // key value as read (leading blanks gone, trailing kept)

    bool operator==(const IniNode&) const = default;
};

// Reads a settings text once, lets the caller read and change keys group by group, and writes
// the whole text back at closeIni. Unknown lines survive in their places; lines are normalised.
class IniDocument {
public:
    enum class Encoding { Ansi, Utf8 };

    IniDocument() = default;
    ~IniDocument();
    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    // Binds the document to an existing file (for writing when allowed, else for reading only).
    // False leaves the document empty and unbound but remembering the path.
    bool openIni(const std::string& path);
    // Creates the file or empties an existing one and binds an empty ANSI document to it.
    bool createIni(const std::string& path);
    // True when the group exists (or name is empty: the part before the first group); false
    // makes it pending, so reads give their defaults and the first write appends it.
    bool selectGroup(const std::string& name);

    std::int32_t readInt(const std::string& key, std::int32_t defaultValue) const;
    std::string readString(const std::string& key, const std::string& defaultValue) const;
    void writeInt(const std::string& key, std::int32_t value);
    void writeString(const std::string& key, const std::string& text);

    // Writes a changed document back when its file could be opened for writing, then releases
    // everything. The new text goes to a temporary file beside it that is renamed over it, so a
    // crash half-way leaves the old file whole.
    void closeIni();

    Encoding encoding() const { return m_encoding; }
    bool isDirty() const { return m_dirty; }
    const std::vector<IniNode>& nodes() const { return m_nodes; }

    // The text of nodes as closeIni writes it: CR LF line ends, UTF-8 led by BOM and an empty
    // line. Splitting and the decimal rule are exposed for the document's own tests.
    static std::string renderText(const std::vector<IniNode>& nodes, Encoding encoding);
    static std::vector<IniNode> parseText(const std::string& text);
    static std::int32_t parseDecimal(const std::string& text);

private:
    enum class Binding { None, ReadWrite, ReadOnly };
    static constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);

    void release();
    std::string toDocument(const std::string& programText) const;
    std::size_t sectionBegin() const;
    std::size_t sectionEnd() const;
    const IniNode* findKey(const std::string& key) const;
    bool canAccess() const;

    std::vector<IniNode> m_nodes;
    std::string m_path;
    int m_fd = -1;
    Binding m_binding = Binding::None;
    std::size_t m_currentGroup = kNoGroup;
    std::string m_pendingGroup;
    bool m_groupPending = false;
    bool m_dirty = false;
    Encoding m_encoding = Encoding::Ansi;
};

} // namespace kalvo
