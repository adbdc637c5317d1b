// Carries the line repairs and the moves between bad lines out on an editor control.
#include "editor/editorrepair.h"

#include "editor/sci.h"
#include "hex/hexstyling.h"

#include <string>

namespace kalvo {

namespace {
using B = QsciScintillaBase;

// Copies the line's characters up to its line end, so the string stays valid after later edits; an
// invalid or empty line gives an empty string.
std::string lineText(const Sci& sci, int line) {
    const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    const long end = sci(B::SCI_GETLINEENDPOSITION, static_cast<std::uintptr_t>(line));
    if (start < 0 || end <= start)
        return {};
    const auto* p = reinterpret_cast<const char*>(
        sci(B::SCI_GETRANGEPOINTER, static_cast<std::uintptr_t>(start), end - start));
    return p ? std::string(p, static_cast<size_t>(end - start)) : std::string();
}

int caretLine(const Sci& sci) {
    return static_cast<int>(
        sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(sci(B::SCI_GETCURRENTPOS))));
}
} // namespace

LineRepairs RepairsOfLine(QsciScintillaBase* editor, int line, HexDataFormat format) {
    LineRepairs repairs;
    if (!editor || line < 0)
        return repairs;
    const Sci sci(editor);
    if (line >= sci(B::SCI_GETLINECOUNT))
        return repairs;
    // The line number is set only once the line is known to exist, so `line` stays -1 for a null
    // editor or an out-of-range line; an empty line keeps no repairs.
    repairs.line = line;
    repairs.text = lineText(sci, line);
    if (repairs.text.empty())
        return repairs;
    repairs.checksum = ChecksumRepair(repairs.text, format);
    repairs.byteCount = ByteCountRepair(repairs.text, format);
    return repairs;
}

int CaretLine(QsciScintillaBase* editor) {
    return caretLine(Sci(editor));
}

void ApplyLineRepair(QsciScintillaBase* editor, int line, const HexLineRepair& repair) {
    const Sci sci(editor);
    // Edit offsets count from this line start. Each edit replaces exactly digits.size() characters
    // with as many, so the line's length and the later offsets never shift.
    const long start = sci(B::SCI_POSITIONFROMLINE, static_cast<std::uintptr_t>(line));
    sci(B::SCI_BEGINUNDOACTION);
    for (const HexFieldEdit& edit : repair.edits) {
        sci(B::SCI_SETTARGETRANGE, static_cast<std::uintptr_t>(start + edit.offset),
            start + edit.offset + static_cast<long>(edit.digits.size()));
        sci.ptr(B::SCI_REPLACETARGET, edit.digits.size(), edit.digits.c_str());
    }
    sci(B::SCI_ENDUNDOACTION);
}

bool GoToErrorLine(QsciScintillaBase* editor, bool forward, HexDataFormat format) {
    if (!editor)
        return false;
    const Sci sci(editor);
    const int lines = static_cast<int>(sci(B::SCI_GETLINECOUNT));
    const int styledLines = static_cast<int>(
        sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(sci(B::SCI_GETENDSTYLED))));
    const int found = FindErrorLine(lines, caretLine(sci), forward, [&](int line) {
        if (line < styledLines)
            return (sci(B::SCI_MARKERGET, static_cast<std::uintptr_t>(line)) &
                    (1 << kMarkerErrorCircle)) != 0;
        const std::string text = lineText(sci, line);
        // An empty line is never reported as bad.
        return !text.empty() && CheckHexLine(text, format).Flags != 0;
    });
    if (found < 0)
        return false;
    sci(B::SCI_GOTOLINE, static_cast<std::uintptr_t>(found));
    return true;
}

} // namespace kalvo
