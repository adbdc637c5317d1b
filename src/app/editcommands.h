// The editing commands 7 to 12 on one editor: each does nothing when there is nothing to do.
#pragma once

class QsciScintillaBase;

namespace kalvo {

struct EditCommandStates;

// Undo, redo, cut, copy, paste or select all, by command id; other ids and a null editor are
// ignored.
void RunEditCommand(QsciScintillaBase* editor, int id);

// The four states that enable the commands' menu items; clipboardHasText as last seen, since
// asking the clipboard may mean a round trip to another program.
EditCommandStates ReadEditCommandStates(QsciScintillaBase* editor, bool clipboardHasText);

bool ClipboardHasText();

} // namespace kalvo
