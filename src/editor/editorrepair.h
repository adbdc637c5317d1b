// Carries the line repairs and the moves between bad lines out on an editor control.
#pragma once

#include "hex/hexline.h"
#include "hex/hexrepair.h"

#include <optional>
#include <string>

class QsciScintillaBase;

namespace kalvo {

struct LineRepairs {
    int line = -1;
    std::string text; // the line as it was judged, without its line end
    std::optional<HexLineRepair> checksum;
    std::optional<HexLineRepair> byteCount;
};

// The repairs that apply to `line` as it stands now; none for a line that does not exist.
LineRepairs RepairsOfLine(QsciScintillaBase* editor, int line, HexDataFormat format);

// The caret's line.
int CaretLine(QsciScintillaBase* editor);

// Rewrites the repair's fields of `line` as one undo step; only those characters change.
void ApplyLineRepair(QsciScintillaBase* editor, int line, const HexLineRepair& repair);

// Puts the caret at the start of the next (or previous) line that carries the error markers,
// wrapping around. Lines not styled yet carry no markers; they are judged as styling would
// judge them. False when no line is bad.
bool GoToErrorLine(QsciScintillaBase* editor, bool forward, HexDataFormat format);

} // namespace kalvo
