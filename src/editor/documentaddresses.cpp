// The chip addresses of a document's bytes, kept in step with the editor's edits.
#include "editor/documentaddresses.h"

#include "editor/sci.h"
#include "hex/hexdigits.h"
#include "pic/picmemory.h"

#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kalvo {

namespace {
using B = QsciScintillaBase;

// Lines read after a record that sets base 0x10000 when looking for the enhanced parts'
// configuration word; a file that shows it has it in the first records of that segment.
constexpr int kEnhancedSearchLines = 512;

// A first look at a record's count, address and type, without reading the whole line: whether
// its data may hold the byte at `offset` from its extended address. Lines it cannot judge are
// left to the whole reading.
bool mayHold(const char* p, long length, std::uint32_t offset) {
    long at = 0;
    while (at < length && (p[at] == ' ' || p[at] == '\t'))
        ++at;
    if (at + 9 > length || p[at] != ':')
        return true;
    const int count = HexByteAt(p + at + 1);
    const int high = HexByteAt(p + at + 3);
    const int low = HexByteAt(p + at + 5);
    const int type = HexByteAt(p + at + 7);
    if ((count | high | low | type) < 0)
        return true;
    if (type != 0)
        return false;
    // A segment's record wraps within its 64 KiB; a linear one may run past them.
    const std::uint32_t from = offset - static_cast<std::uint32_t>(high * 256 + low);
    return (from & 0xFFFFu) < static_cast<std::uint32_t>(count) ||
           from < static_cast<std::uint32_t>(count);
}
} // namespace

DocumentAddresses::DocumentAddresses(QsciScintillaBase* editor)
    : QObject(editor), m_editor(editor) {
    connect(editor, &B::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int, int linesAdded) {
                onModified(position, type, linesAdded);
            });
    m_document = Sci(editor)(B::SCI_GETDOCPOINTER);
    rescan(0, lineCount() - 1);
}

void DocumentAddresses::follow() const {
    const long document = Sci(m_editor)(B::SCI_GETDOCPOINTER);
    if (document == m_document)
        return;
    m_document = document;
    ++m_textGeneration;
    m_enhancedKnown = false;
    m_index.clear();
    rescan(0, lineCount() - 1);
    emit replaced();
}

DocumentAddresses* DocumentAddresses::attach(QsciScintillaBase* editor) {
    if (DocumentAddresses* existing = of(editor))
        return existing;
    return new DocumentAddresses(editor);
}

DocumentAddresses* DocumentAddresses::of(const QsciScintillaBase* editor) {
    return editor ? editor->findChild<DocumentAddresses*>(QString(), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

int DocumentAddresses::lineCount() const {
    return static_cast<int>(Sci(m_editor)(B::SCI_GETLINECOUNT));
}

std::string DocumentAddresses::lineText(int line) const {
    const Sci sci(m_editor);
    const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    const long end = sci(B::SCI_GETLINEENDPOSITION, static_cast<std::uintptr_t>(line));
    if (start < 0 || end <= start)
        return {};
    std::string text(static_cast<size_t>(end - start), '\0');
    const auto* p = reinterpret_cast<const char*>(
        sci(B::SCI_GETRANGEPOINTER, static_cast<std::uintptr_t>(start), end - start));
    if (p)
        text.assign(p, static_cast<size_t>(end - start));
    return text;
}

void DocumentAddresses::onModified(int position, int type, int linesAdded) {
    if (!(type & (B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT)))
        return;
    const unsigned generation = m_textGeneration;
    follow();
    if (m_textGeneration != generation)
        return; // the whole text was just read, this change included
    ++m_textGeneration;
    const unsigned before = m_index.generation();
    const int line = static_cast<int>(
        Sci(m_editor)(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(position)));
    if (type & B::SC_MOD_INSERTTEXT) {
        m_index.linesInsertedAfter(line, linesAdded);
        rescan(line, line + std::max(linesAdded, 0));
    } else {
        m_index.linesRemovedAfter(line, -linesAdded);
        rescan(line, line);
    }
    if (m_index.generation() != before || m_index.addressAt(line).base == 0x10000)
        m_enhancedKnown = false;
}

void DocumentAddresses::rescan(int first, int last) const {
    if (last < first)
        return;
    const Sci sci(m_editor);
    const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(first));
    const long end = sci(B::SCI_GETLINEENDPOSITION, static_cast<std::uintptr_t>(last));
    const auto* p = reinterpret_cast<const char*>(
        sci(B::SCI_GETRANGEPOINTER, static_cast<std::uintptr_t>(start), end - start));
    if (!p || end < start) {
        for (int line = first; line <= last; ++line)
            m_index.setLine(line, ExtendedAddressOf(lineText(line)));
        return;
    }
    // One pass over the raw text, splitting lines as the control does (CR LF, LF or CR).
    const std::string_view text(p, static_cast<size_t>(end - start));
    int line = first;
    size_t at = 0;
    while (line <= last) {
        // memchr runs far faster than a loop over the characters of a large load.
        const auto* nl =
            static_cast<const char*>(std::memchr(text.data() + at, '\n', text.size() - at));
        size_t stop = nl ? static_cast<size_t>(nl - text.data()) : text.size();
        if (const auto* cr =
                static_cast<const char*>(std::memchr(text.data() + at, '\r', stop - at)))
            stop = static_cast<size_t>(cr - text.data());
        m_index.setLine(line, ExtendedAddressOf(text.substr(at, stop - at)));
        ++line;
        if (stop >= text.size())
            break;
        at = stop +
             ((text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1);
    }
    // The split above agrees with the control's whenever the text is consistent; any line it
    // did not reach is read on its own.
    for (; line <= last; ++line)
        m_index.setLine(line, ExtendedAddressOf(lineText(line)));
}

std::optional<std::uint32_t> DocumentAddresses::byteAddressAt(long position) const {
    follow();
    const Sci sci(m_editor);
    const int line =
        static_cast<int>(sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(position)));
    const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    return DataByteAddressAt(lineText(line), static_cast<int>(position - start),
                             m_index.addressAt(line));
}

std::optional<long> DocumentAddresses::positionOfByteAddress(std::uint32_t address) const {
    follow();
    const Sci sci(m_editor);
    const int lines = lineCount();
    // The runs of lines under one extended address: before the first entry, then after each.
    const auto entries = m_index.entries();
    for (size_t run = 0; run <= entries.size(); ++run) {
        const ExtendedAddress ext = run == 0 ? ExtendedAddress{} : entries[run - 1].address;
        const int first = run == 0 ? 0 : entries[run - 1].line + 1;
        const int end = run < entries.size() ? entries[run].line : lines;
        // A linear record may run past its 64 KiB by its last bytes; a segment wraps within it.
        if (address < ext.base || address - ext.base >= 0x10000u + (ext.segment ? 0 : 0x100))
            continue;
        for (int line = first; line < end; ++line) {
            const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
            const long head = std::min<long>(
                sci(B::SCI_GETLINEENDPOSITION, static_cast<std::uintptr_t>(line)) - start, 32);
            const auto* p = reinterpret_cast<const char*>(
                sci(B::SCI_GETRANGEPOINTER, static_cast<std::uintptr_t>(start), head));
            if (p && !mayHold(p, head, address - ext.base))
                continue;
            const auto f = ReadHexRecordFields(lineText(line));
            if (!f || f->type != 0)
                continue;
            for (size_t i = 0; i < f->data.size(); ++i) {
                if (f->data[i] >= 0 && AbsoluteAddress(ext, f->address, int(i)) == address)
                    return sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line)) +
                           f->colon + 9 + 2 * static_cast<long>(i);
            }
        }
    }
    return std::nullopt;
}

bool DocumentAddresses::enhancedPart() const {
    follow();
    if (m_enhancedKnown)
        return m_enhanced;
    m_enhanced = false;
    const auto entries = m_index.entries();
    const int lines = lineCount();
    for (size_t e = 0; e < entries.size() && !m_enhanced; ++e) {
        if (entries[e].address.base != 0x10000)
            continue;
        const int end = std::min({e + 1 < entries.size() ? entries[e + 1].line : lines,
                                  entries[e].line + 1 + kEnhancedSearchLines, lines});
        for (int line = entries[e].line + 1; line < end && !m_enhanced; ++line) {
            const auto f = ReadHexRecordFields(lineText(line));
            if (!f || f->type != 0)
                continue;
            for (size_t i = 0; i < f->data.size(); ++i)
                if (f->data[i] >= 0 &&
                    AbsoluteAddress(entries[e].address, f->address, int(i)) == kEnhancedConfigByte)
                    m_enhanced = true;
        }
    }
    m_enhancedKnown = true;
    return m_enhanced;
}

std::string DocumentAddresses::placeTextAt(long position, HexDataFormat format) const {
    follow();
    const Sci sci(m_editor);
    const int line =
        static_cast<int>(sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(position)));
    const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    const auto address = DataByteAddressAt(lineText(line), static_cast<int>(position - start),
                                           m_index.addressAt(line));
    if (!address)
        return {};
    // A word, or a PIC18 two-word instruction, may run into the neighbouring records.
    struct Near {
        HexRecordFields fields;
        ExtendedAddress ext;
    };
    std::vector<Near> near;
    const int lines = lineCount();
    for (int l = std::max(0, line - 1); l <= std::min(lines - 1, line + 2); ++l) {
        if (auto f = ReadHexRecordFields(lineText(l)); f && f->type == 0)
            near.push_back({std::move(*f), m_index.addressAt(l)});
    }
    const PicByteReader read = [&near](std::uint32_t at) -> std::optional<std::uint8_t> {
        for (const Near& n : near)
            for (size_t i = 0; i < n.fields.data.size(); ++i)
                if (n.fields.data[i] >= 0 && AbsoluteAddress(n.ext, n.fields.address, int(i)) == at)
                    return static_cast<std::uint8_t>(n.fields.data[i]);
        return std::nullopt;
    };
    const PicFamily family =
        PicFamilyFor(format, format == HexDataFormat::Words3FFF && enhancedPart());
    return PicPlaceText(family, *address, read);
}

} // namespace kalvo
