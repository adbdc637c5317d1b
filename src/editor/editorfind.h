// Plain-text search in an editor control: its text without a copy, selecting a match, marking
// the matches in view and replacing them all in one undo step.
#pragma once

#include "hex/textfind.h"

#include <string_view>

class QsciScintillaBase;

namespace kalvo {

// The indicator that marks matches (the first one Scintilla leaves to containers).
inline constexpr int kFindIndicator = 8;

// The document's bytes in one piece; valid until the next change of the text.
std::string_view EditorText(QsciScintillaBase* editor);

// Gives the editor the match indicator's look (idempotent).
void SetUpFindIndicator(QsciScintillaBase* editor);

// Selects [start, end), caret at end, scrolled into view.
void SelectMatch(QsciScintillaBase* editor, long start, long end);

// Document range of the lines on screen, a screen's worth of lines either side included.
struct PositionRange {
    long start = 0;
    long end = 0;
};
PositionRange LinesInView(QsciScintillaBase* editor);

// Clears the match indicator everywhere and sets it on the matches that start in range.
void MarkMatches(QsciScintillaBase* editor, const TextFinder& finder, PositionRange range);
void ClearMatchMarks(QsciScintillaBase* editor);

// Replaces every match as one change of the text and one undo step; the number replaced.
std::size_t ReplaceAllMatches(QsciScintillaBase* editor, const TextFinder& finder,
                              std::string_view replacement);

} // namespace kalvo
