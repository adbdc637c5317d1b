// The commands that repair a line from popup menu 1 and move between bad lines.
#pragma once

#include "hex/hexline.h"

#include <string>

class QPoint;
class QsciScintillaBase;

namespace kalvo {

class CommandActions;
class MenuStyleKit;

// The line a repair of popup menu 1 acts on, and its text when the menu was opened, so that a
// repair chosen after the line changed does nothing.
struct RepairTarget {
    int line = -1;
    std::string text;
};

// The line under `globalPos` when the pointer lies on a line of `editor`'s text (a right click
// does not move the caret), otherwise the caret's line.
int PopupLine(QsciScintillaBase* editor, const QPoint& globalPos);

// Shows the repair items of popup menu 1, with their values, when they apply to `line` of
// `editor` (may be null), and hides them and their separator otherwise. Returns the target the
// repair commands then act on.
RepairTarget PrepareRepairItems(CommandActions& commands, QsciScintillaBase* editor, int line,
                                HexDataFormat format, MenuStyleKit* kit);

// Commands 22 to 25 on `editor`. A repair is judged again on the target line as it is now:
// nothing happens when the line changed since the menu was opened or the repair no longer applies.
void RunRepairCommand(int id, QsciScintillaBase* editor, const RepairTarget& target,
                      HexDataFormat format);

} // namespace kalvo
