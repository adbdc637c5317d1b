// Live colouring and error marking of a document editor, driven by its Scintilla notifications.
#pragma once

class QsciScintillaBase;
class QProgressBar;

namespace kalvo {

struct Preferences;

// The notifications the handler acts on; every other one is ignored.
enum class EditorEvent { StyleNeeded, UpdateUi, MarginClick, Other };

// The fields of a notification that the handler reads.
struct EditorNotification {
    EditorEvent code = EditorEvent::Other;
    int position = 0;
    int margin = 0;
};

// Styles, marks or shows a call tip as the notification asks. `prefs` is read at each call;
// `progress` (may be null) is shown during passes over many lines. Always returns 0.
int OnEditorNotify(QsciScintillaBase* editor, const EditorNotification& notification,
                   const Preferences& prefs, QProgressBar* progress);

// Re-checks one line and adds or removes its error markers, without the hide rule. A line
// number the editor does not hold touches nothing.
void MarkHexLine(QsciScintillaBase* editor, int line, const Preferences& prefs);

// Makes the editor style its own text (no lexer) and routes its notifications to
// OnEditorNotify for as long as it lives; its line-number margin follows the line count. `prefs`
// must outlive the editor; `progress` may be null and may be destroyed before the editor.
void AttachHexEditor(QsciScintillaBase* editor, const Preferences& prefs, QProgressBar* progress);

// Styles and marks the whole document anew, as the settings now judge it (after a change of the
// data format): the lines in view as soon as the editor paints, the rest in idle slices.
void RemarkHexEditor(QsciScintillaBase* editor, const Preferences& prefs, QProgressBar* progress);

} // namespace kalvo
