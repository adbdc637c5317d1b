// Record-keeping edits on an editor control.
#include "editor/editordatafind.h"

#include "editor/sci.h"

#include <algorithm>

namespace kalvo {

namespace {
using B = QsciScintillaBase;
using U = std::uintptr_t;

// Selection and scroll position around a change that keeps positions or at least lines.
struct ViewState {
    // caret is declared before caretLine, so it is set first; caretLine depends on that member
    // order.
    explicit ViewState(const Sci& sci)
        : anchor(sci(B::SCI_GETANCHOR)), caret(sci(B::SCI_GETCURRENTPOS)),
          firstVisible(sci(B::SCI_GETFIRSTVISIBLELINE)),
          caretLine(sci(B::SCI_LINEFROMPOSITION, U(caret))) {}
    long anchor;
    long caret;
    long firstVisible;
    long caretLine;
};

void replaceRange(const Sci& sci, std::size_t start, std::size_t end, std::string_view text) {
    // The begin/end pair makes the replacement one undo step.
    sci(B::SCI_BEGINUNDOACTION);
    sci(B::SCI_SETTARGETRANGE, U(start), static_cast<std::intptr_t>(end));
    sci.ptr(B::SCI_REPLACETARGET, text.size(), text.data());
    sci(B::SCI_ENDUNDOACTION);
}

} // namespace

void MarkMatches(QsciScintillaBase* editor, const DocumentFinder& finder, PositionRange range) {
    // Old marks go first, so an empty finder leaves the editor with no marks at all.
    ClearMatchMarks(editor);
    if (finder.empty())
        return;
    const Sci sci(editor);
    finder.forEachMark(EditorText(editor), static_cast<std::size_t>(range.start),
                       static_cast<std::size_t>(range.end),
                       [&](std::size_t start, std::size_t end) {
                           sci(B::SCI_INDICATORFILLRANGE, start, static_cast<long>(end - start));
                       });
}

void ApplyPairEdits(QsciScintillaBase* editor, std::span<const PairEdit> edits) {
    if (edits.empty())
        return;
    const Sci sci(editor);
    const ViewState view(sci);
    // All pair edits are folded into one span, so the whole set is replaced in one undo step.
    const SpanReplacement span = PairEditsAsSpan(EditorText(editor), edits);
    replaceRange(sci, span.start, span.end, span.text);
    // The length is the same: every position still names the same character.
    sci(B::SCI_SETSEL, U(view.anchor), view.caret);
    sci(B::SCI_SETFIRSTVISIBLELINE, U(view.firstVisible));
}

DataReplacement ReplaceDataMatches(QsciScintillaBase* editor, const DataFinder& finder,
                                   std::span<const std::uint8_t> replacement, std::size_t begin,
                                   std::size_t end) {
    DataReplacement r = finder.replace(EditorText(editor), replacement, begin, end);
    // The finder's result is returned whole, after its edits were applied to the editor.
    ApplyPairEdits(editor, r.edits);
    return r;
}

void ReplaceDocumentText(QsciScintillaBase* editor, std::string_view text) {
    const Sci sci(editor);
    const std::string_view old = EditorText(editor);
    std::size_t head = 0;
    const std::size_t shorter = std::min(old.size(), text.size());
    while (head < shorter && old[head] == text[head])
        ++head;
    // Identical texts make no change and no undo step.
    if (head == old.size() && head == text.size())
        return;
    std::size_t tail = 0;
    // The bound shorter - head keeps the common suffix from overlapping the prefix. Example: old
    // "abcXdef", new "abcYYdef": head 3, tail 3, so [3,4) is replaced by "YY".
    while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    const ViewState view(sci);
    replaceRange(sci, head, old.size() - tail, text.substr(head, text.size() - head - tail));
    const long lines = sci(B::SCI_GETLINECOUNT);
    // The caret goes to the start of its old line, clamped to the last line when the text got
    // shorter.
    const long line = std::min(view.caretLine, lines - 1);
    const long at = sci(B::SCI_POSITIONFROMLINE, U(line));
    sci(B::SCI_SETSEL, U(at), at);
    sci(B::SCI_SETFIRSTVISIBLELINE, U(view.firstVisible));
}

} // namespace kalvo
