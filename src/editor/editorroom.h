// Whether an editor control can take more text without running out of memory half-way.
#pragma once

#include <cstddef>

class QsciScintillaBase;

namespace kalvo {

// True when the process can still allocate what the control needs to insert `bytes` bytes
// holding `lineEnds` line ends into its document. The control grows its buffers by copying
// them into larger blocks, and a growth that fails leaves the document damaged, so edits that
// may grow it are checked first and refused when this is false.
bool EditorHasRoomFor(QsciScintillaBase* editor, std::size_t bytes, std::size_t lineEnds);

// Line ends (LF, CR LF, lone CR) in a text about to be inserted.
std::size_t CountLineEnds(const char* text, std::size_t length);

} // namespace kalvo
