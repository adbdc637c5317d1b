// Plain-text search in an editor control.
#include "editor/editorfind.h"

#include "editor/sci.h"

#include <algorithm>

namespace kalvo {

namespace {
using B = QsciScintillaBase;
using U = std::uintptr_t;
} // namespace

std::string_view EditorText(QsciScintillaBase* editor) {
    const Sci sci(editor);
    const long length = sci(B::SCI_GETLENGTH);
    // Closes the gap of Scintilla's buffer: costs a move of the text after the gap once, then
    // nothing until the next edit.
    const auto* text = reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER));
    return text ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

void SetUpFindIndicator(QsciScintillaBase* editor) {
    const Sci sci(editor);
    sci(B::SCI_INDICSETSTYLE, kFindIndicator, B::INDIC_ROUNDBOX);
    sci(B::SCI_INDICSETFORE, kFindIndicator, 0x00A5FF); // orange, as Windows colour value
    sci(B::SCI_INDICSETALPHA, kFindIndicator, 90);
    sci(B::SCI_INDICSETOUTLINEALPHA, kFindIndicator, 200);
    sci(B::SCI_INDICSETUNDER, kFindIndicator, 1);
}

void SelectMatch(QsciScintillaBase* editor, long start, long end) {
    const Sci sci(editor);
    const long line = sci(B::SCI_LINEFROMPOSITION, U(start));
    sci(B::SCI_ENSUREVISIBLEENFORCEPOLICY, U(line));
    sci(B::SCI_SETSEL, U(start), end);
    sci(B::SCI_SCROLLRANGE, U(end), start);
}

PositionRange LinesInView(QsciScintillaBase* editor) {
    const Sci sci(editor);
    const long screen = std::max(1L, sci(B::SCI_LINESONSCREEN));
    const long top = sci(B::SCI_DOCLINEFROMVISIBLE, U(sci(B::SCI_GETFIRSTVISIBLELINE)));
    const long first = std::max(0L, top - screen);
    const long last = top + 2 * screen + 1;
    const long lines = sci(B::SCI_GETLINECOUNT);
    const long end = last >= lines ? sci(B::SCI_GETLENGTH) : sci(B::SCI_POSITIONFROMLINE, U(last));
    return {sci(B::SCI_POSITIONFROMLINE, U(first)), end};
}

void ClearMatchMarks(QsciScintillaBase* editor) {
    const Sci sci(editor);
    sci(B::SCI_SETINDICATORCURRENT, kFindIndicator);
    sci(B::SCI_INDICATORCLEARRANGE, 0, sci(B::SCI_GETLENGTH));
}

void MarkMatches(QsciScintillaBase* editor, const TextFinder& finder, PositionRange range) {
    ClearMatchMarks(editor);
    if (finder.empty())
        return;
    const Sci sci(editor);
    const std::string_view text = EditorText(editor);
    const long n = static_cast<long>(finder.needle().size());
    finder.forEach(text, static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end),
                   [&](std::size_t at) { sci(B::SCI_INDICATORFILLRANGE, at, n); });
}

std::size_t ReplaceAllMatches(QsciScintillaBase* editor, const TextFinder& finder,
                              std::string_view replacement) {
    const Replacement r = ReplaceAll(EditorText(editor), finder, replacement);
    if (r.count == 0)
        return 0;
    const Sci sci(editor);
    const long firstVisible = sci(B::SCI_GETFIRSTVISIBLELINE);
    // One change of the text: one undo step, one notification, and the colouring of the
    // changed lines is redone from the first of them like after any other edit.
    sci(B::SCI_BEGINUNDOACTION);
    sci(B::SCI_SETTARGETRANGE, U(r.start), static_cast<std::intptr_t>(r.end));
    sci.ptr(B::SCI_REPLACETARGET, r.text.size(), r.text.data());
    sci(B::SCI_ENDUNDOACTION);
    sci(B::SCI_SETFIRSTVISIBLELINE, U(firstVisible));
    return r.count;
}

} // namespace kalvo
