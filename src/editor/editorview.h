// Gives one document's editor control its look from the settings: font, colours, margins, markers.
#pragma once

#include "hex/hexstyling.h"
#include "prefs/preferences.h"

class QsciScintillaBase;

namespace kalvo {

// Sends the settings only: text already styled keeps its style numbers and takes the new
// colours; nothing is restyled or re-marked. Calling it again overwrites the earlier settings.
void SetupEditorView(QsciScintillaBase* editor, const Preferences& prefs);

// Makes margin 0 a line-number margin at least minimumWidth pixels wide and fits it to the
// document (SetupEditorView does this with its own width when line numbers are on). A
// minimumWidth of 0 leaves the margin alone and stops the fitting.
void SetLineNumberMargin(QsciScintillaBase* editor, int minimumWidth);

// Widens the line-number margin so that the document's largest line number shows whole, or
// narrows it back as far as its minimum. Measures only when the line count has a different
// number of digits than at the last fit of this editor; does nothing while the editor has no
// line numbers. Call it after every change that adds or removes lines, including a replaced
// document (which reports no change).
void FitLineNumberMargin(QsciScintillaBase* editor);

// QScintilla's accessible text interface answers every caret move, text change and content
// update by counting the characters from the start of the text: at the end of a 1,000,000-line
// file that is 40 million steps per keystroke and per paint. Qt makes a widget's interface when
// the widget is shown whether or not any assistive technology listens; from this call on, an
// editor control whose interface is made while none listens gets Qt's plain widget interface
// instead. When a screen reader starts later, the plain interfaces Qt has cached are dropped, so
// every editor control answers with its full text interface from then on. Install it once an
// editor control exists (the first one installs QScintilla's own factory, and factories
// installed later are asked first).
void UsePlainAccessibilityUnlessActive();

} // namespace kalvo
