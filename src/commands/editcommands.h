// The editing commands 7 to 12 on one editor: each does nothing when there is nothing to do.
#pragma once

class QByteArray;
class QsciScintillaBase;

namespace kalvo {

struct EditCommandStates;

// Undo, redo, cut, copy, paste or select all, by command id; other ids and a null editor are
// ignored. False when the command was refused because the editor could not get the memory it
// needed; the document is then unchanged.
bool RunEditCommand(QsciScintillaBase* editor, int id);

// The text a paste would insert, as the control's bytes (UTF-8).
QByteArray ClipboardBytes();

// The four states that enable the commands' menu items; clipboardHasText as last seen, since
// asking the clipboard may mean a round trip to another program.
EditCommandStates ReadEditCommandStates(QsciScintillaBase* editor, bool clipboardHasText);

bool ClipboardHasText();

} // namespace kalvo
