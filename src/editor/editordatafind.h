// Record-keeping edits on an editor control: the find bar's marks in either mode, byte
// replacements in the data with their checksums, and whole-document rewrites, each one change
// of the text and one undo step.
#pragma once

#include "editor/editorfind.h"
#include "hex/documentfinder.h"
#include "hex/recordtext.h"

#include <span>
#include <string_view>

class QsciScintillaBase;

namespace kalvo {

// Clears the match indicator and sets it on the matches that start in range (in data mode, on
// the digits of each record a match covers).
void MarkMatches(QsciScintillaBase* editor, const DocumentFinder& finder, PositionRange range);

// The edits as one change and one undo step; the caret, the selection and the first line in
// view stay where they were.
void ApplyPairEdits(QsciScintillaBase* editor, std::span<const PairEdit> edits);

// Every data match starting in [begin, end) replaced as one undo step.
DataReplacement ReplaceDataMatches(QsciScintillaBase* editor, const DataFinder& finder,
                                   std::span<const std::uint8_t> replacement, std::size_t begin,
                                   std::size_t end);

// The document's text becomes `text`: the part between what both share at the start and at the
// end is replaced, as one undo step. The caret stays on its line number (or the last line).
void ReplaceDocumentText(QsciScintillaBase* editor, std::string_view text);

} // namespace kalvo
