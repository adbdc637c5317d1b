// The commands of the Правка menu that rewrite records across the whole document: every
// checksum that is a line's only fault, and the standard form. Each is one undo step and ends
// with a box saying how many lines changed and how many were left.
#pragma once

#include "hex/hexline.h"

class QWidget;
class QsciScintillaBase;

namespace kalvo {

class Prompts;

void RunFixAllChecksums(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor,
                        HexDataFormat format);

// Asks for the line ends and the record length first; nothing changes when that is cancelled.
void RunNormalise(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor);

} // namespace kalvo
