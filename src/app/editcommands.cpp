// The editing commands 7 to 12 on one editor.
#include "app/editcommands.h"

#include "app/livetexts.h"
#include "app/menucommand.h"
#include "hex/sci.h"

namespace kalvo {

namespace {
using B = QsciScintillaBase;

bool hasSelection(const Sci& sci) {
    return sci(B::SCI_GETCURRENTPOS) != sci(B::SCI_GETANCHOR);
}
} // namespace

void RunEditCommand(QsciScintillaBase* editor, int id) {
    if (!editor)
        return;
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
        if (sci(B::SCI_CANPASTE))
            sci(B::SCI_PASTE);
        break;
    case MenuCommand::SelectAll:
        sci(B::SCI_SELECTALL);
        break;
    default:
        break;
    }
}

EditCommandStates ReadEditCommandStates(QsciScintillaBase* editor) {
    const Sci sci(editor);
    EditCommandStates s;
    s.canUndo = sci(B::SCI_CANUNDO) != 0;
    s.canRedo = sci(B::SCI_CANREDO) != 0;
    s.canPaste = sci(B::SCI_CANPASTE) != 0;
    s.selection = hasSelection(sci);
    return s;
}

} // namespace kalvo
