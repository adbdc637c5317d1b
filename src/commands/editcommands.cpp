// The editing commands 7 to 12 on one editor.
#include "commands/editcommands.h"

#include "commands/core/livetexts.h"
#include "commands/core/menucommand.h"
#include "editor/editorroom.h"
#include "editor/sci.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace kalvo {

namespace {
using B = QsciScintillaBase;

// Caret and anchor coincide when nothing is selected, so differing positions mean a non-empty
// selection; Cut and Copy need one.
bool hasSelection(const Sci& sci) {
    return sci(B::SCI_GETCURRENTPOS) != sci(B::SCI_GETANCHOR);
}

// Scintilla on Qt answers SCI_CANPASTE from the document alone; the clipboard must also hold
// text, as the Windows build of the control checks.
bool canPaste(const Sci& sci, bool clipboardHasText) {
    // Short-circuits: with no text on the clipboard the control is not asked at all.
    return clipboardHasText && sci(B::SCI_CANPASTE) != 0;
}
} // namespace

bool ClipboardHasText() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // Null mime data counts as no text.
    return clip && clip->hasText();
}

QByteArray ClipboardBytes() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    // Empty bytes when the clipboard holds no text; otherwise its text as UTF-8, the encoding the
    // control takes.
    return clip && clip->hasText() ? clip->text().toUtf8() : QByteArray();
}

bool RunEditCommand(QsciScintillaBase* editor, int id) {
    // A null editor returns true: nothing was run, but nothing was refused either.
    if (!editor)
        return true;
    const Sci sci(editor);
    switch (id) {
    case MenuCommand::Undo:
        if (sci(B::SCI_CANUNDO))
            sci(B::SCI_UNDO);
        break;
    case MenuCommand::Redo:
        if (sci(B::SCI_CANREDO))
            sci(B::SCI_REDO);
        break;
    case MenuCommand::Cut:
        if (hasSelection(sci))
            sci(B::SCI_CUT);
        break;
    case MenuCommand::Copy:
        if (hasSelection(sci))
            sci(B::SCI_COPY);
        break;
    case MenuCommand::Paste:
        if (canPaste(sci, ClipboardHasText())) {
            const QByteArray text = ClipboardBytes();
            // The room check gets the byte count and line-end count of the text the paste would
            // insert. When it fails, the paste is skipped and false reports the refusal.
            if (!EditorHasRoomFor(
                    editor, static_cast<std::size_t>(text.size()),
                    CountLineEnds(text.constData(), static_cast<std::size_t>(text.size()))))
                return false;
            sci(B::SCI_PASTE);
        }
        break;
    case MenuCommand::SelectAll:
        // Select all has no precondition and runs even on an empty document.
        sci(B::SCI_SELECTALL);
        break;
    default:
        break;
    }
    return true;
}

EditCommandStates ReadEditCommandStates(QsciScintillaBase* editor, bool clipboardHasText) {
    const Sci sci(editor);
    EditCommandStates s;
    s.canUndo = sci(B::SCI_CANUNDO) != 0;
    s.canRedo = sci(B::SCI_CANREDO) != 0;
    s.canPaste = canPaste(sci, clipboardHasText);
    s.selection = hasSelection(sci);
    return s;
}

} // namespace kalvo
