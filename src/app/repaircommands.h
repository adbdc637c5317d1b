// The commands that repair the caret's line (popup menu 1) and move between bad lines.
#pragma once

#include "hex/hexline.h"

class QsciScintillaBase;

namespace kalvo {

class CommandActions;
class MenuStyleKit;

// Shows the repair items of popup menu 1, with their values, when they apply to the caret's
// line of `editor` (may be null), and hides them and their separator otherwise.
void PrepareRepairItems(CommandActions& commands, QsciScintillaBase* editor, HexDataFormat format,
                        MenuStyleKit* kit);

// Commands 22 to 25 on `editor`. A repair is judged again on the line as it is now: nothing
// happens when it no longer applies.
void RunRepairCommand(int id, QsciScintillaBase* editor, HexDataFormat format);

} // namespace kalvo
