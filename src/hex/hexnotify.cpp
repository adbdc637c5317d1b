// Carries out the colouring and marking decisions on the editor control as it reports events.
#include "hex/hexnotify.h"

#include "hex/editorview.h"
#include "hex/hexdiagnostics.h"
#include "hex/hexline.h"
#include "hex/hexstyling.h"
#include "hex/sci.h"
#include "prefs/preferences.h"

#include <QAction>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QToolBar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// Where the caret was last seen, shared by all editors; a closed editor reads as null.
struct LastMarkedLine {
    int Line = 0;
    QPointer<QsciScintillaBase> Editor;
};

LastMarkedLine& lastMarkedLine() {
    static LastMarkedLine last;
    return last;
}

// A widget placed on a toolbar is shown and hidden through its action; elsewhere directly.
void setProgressVisible(QProgressBar* bar, bool visible) {
    if (auto* toolbar = qobject_cast<QToolBar*>(bar->parentWidget())) {
        for (QAction* action : toolbar->actions()) {
            if (toolbar->widgetForAction(action) == bar) {
                action->setVisible(visible);
                // Lay the bar out now: no events are processed before the pass ends.
                if (toolbar->layout())
                    toolbar->layout()->activate();
                return;
            }
        }
    }
    bar->setVisible(visible);
}

// Shows the pass's progress without processing any input: only the bar itself is repainted,
// and only when its value has moved by about a hundredth.
class PassProgress {
public:
    PassProgress(QProgressBar* bar, int maximum) : m_bar(bar) {
        if (!m_bar)
            return;
        m_step = maximum / 100 > 1 ? maximum / 100 : 1;
        setProgressVisible(m_bar, true);
        m_bar->reset();
        m_bar->setRange(0, maximum);
        m_bar->setValue(0);
        m_bar->repaint();
    }
    ~PassProgress() {
        if (m_bar)
            setProgressVisible(m_bar, false);
    }
    PassProgress(const PassProgress&) = delete;
    PassProgress& operator=(const PassProgress&) = delete;

    void set(int value) {
        if (m_bar && value >= m_next) {
            m_bar->setValue(value);
            m_next = value + m_step;
        }
    }

private:
    QPointer<QProgressBar> m_bar;
    int m_step = 1;
    int m_next = 0;
};

void applyMarkers(const Sci& sci, int line, HexMarkerAction action, unsigned mask) {
    if (action == HexMarkerAction::Add) {
        // Adding a marker a line already carries would stack a second copy of it.
        if (!(mask & (1u << kMarkerErrorCircle)))
            sci(B::SCI_MARKERADD, line, kMarkerErrorCircle);
        if (!(mask & (1u << kMarkerErrorBackground)))
            sci(B::SCI_MARKERADD, line, kMarkerErrorBackground);
    } else if (mask != 0) {
        sci(B::SCI_MARKERDELETE, line, -1);
    }
}

void applyMarkers(const Sci& sci, int line, HexMarkerAction action) {
    applyMarkers(sci, line, action, static_cast<unsigned>(sci(B::SCI_MARKERGET, line)));
}

// Length of the end-of-line sequence at `text`: CR LF, CR or LF, as the control splits lines.
inline int eolLength(const char* text, const char* end) {
    if (*text == '\n')
        return 1;
    return text + 1 < end && text[1] == '\n' ? 2 : 1;
}

// The editor whose styling pass is running. Repainting the progress bar flushes the window's
// dirty regions, which may paint this editor and ask for styling again from inside the pass; that
// nested request is dropped (the pass's own style changes repaint the view afterwards), since a
// second pass would move the styling position under the first.
QsciScintillaBase* g_stylingEditor = nullptr;

void stylePass(QsciScintillaBase* editor, int position, const Preferences& prefs,
               QProgressBar* progressBar) {
    if (g_stylingEditor == editor)
        return;
    QsciScintillaBase* const outer = g_stylingEditor;
    g_stylingEditor = editor;
    struct Restore {
        QsciScintillaBase* editor;
        ~Restore() { g_stylingEditor = editor; }
    } restore{outer};

    const Sci sci(editor);
    const long caret = sci(B::SCI_GETCURRENTPOS);
    const long docLength = sci(B::SCI_GETLENGTH);
    const long lineCount = sci(B::SCI_GETLINECOUNT);
    const int firstLine = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, sci(B::SCI_GETENDSTYLED)));
    int lastLine = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, position < 0 ? 0 : position));
    if (lastLine < firstLine)
        lastLine = firstLine;

    // The pass ends after the last line's end-of-line characters (or at the end of the text), so
    // the styled range always stops at a line boundary.
    const long start = sci(B::SCI_POSITIONFROMLINE, firstLine);
    const long end =
        lastLine + 1 < lineCount ? sci(B::SCI_POSITIONFROMLINE, lastLine + 1) : docLength;
    sci(B::SCI_STARTSTYLING, start, 255);

    const auto* text =
        reinterpret_cast<const char*>(sci(B::SCI_GETRANGEPOINTER, start, end - start));
    const HexDataFormat format = hexDataFormatFromSetting(prefs.HEX_DataFormat);
    const bool hideError = prefs.HEX_HideError != 0;

    // A pass asked for from inside the editor's own paint (the view jumped past the styled
    // text) cannot show progress: repainting the bar would paint the window again while it is
    // being painted, which the window system does not survive.
    if (editor->viewport()->testAttribute(Qt::WA_WState_InPaintEvent) ||
        editor->testAttribute(Qt::WA_WState_InPaintEvent))
        progressBar = nullptr;
    std::unique_ptr<PassProgress> progress;
    if (progressBar && lastLine >= firstLine + kProgressMinLines)
        progress = std::make_unique<PassProgress>(progressBar, lastLine - firstLine);

    if (!text)
        text = "";
    std::vector<std::uint8_t> styles;
    const char* const rangeEnd = text + (end - start);
    const char* lineStart = text;
    long lineStartPos = start;
    int nextMarked = static_cast<int>(sci(B::SCI_MARKERNEXT, firstLine, -1));
    // Line by line, so that an empty last line of the text also loses its markers.
    for (int line = firstLine; line <= lastLine; ++line) {
        const char* lineEnd = lineStart;
        while (lineEnd < rangeEnd && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        const char* next = lineEnd < rangeEnd ? lineEnd + eolLength(lineEnd, rangeEnd) : lineEnd;
        const auto length = static_cast<int>(lineEnd - lineStart);
        const std::string_view lineText(lineStart, static_cast<std::size_t>(length));

        if (progress)
            progress->set(line - firstLine);

        const HexLineCheck check = length > 0 ? CheckHexLine(lineText, format) : HexLineCheck{};

        int expected = length;
        if (length >= 10) {
            // The byte-count characters as they stand in the document, even past this line.
            char chars[2];
            std::size_t count = 0;
            for (long pos = lineStartPos + check.ColonPos + 1; count < 2 && pos < docLength;
                 ++pos) {
                chars[count++] =
                    pos < end ? text[pos - start] : static_cast<char>(sci(B::SCI_GETCHARAT, pos));
            }
            expected = HexExpectedLength(length, HexCountPairValue({chars, count}));
        }

        styles.resize(static_cast<std::size_t>(next - lineStart));
        const bool colonMissing = StyleHexLine(lineText, check, expected, styles);
        const bool caretAtLineEnd = lineStartPos + length == caret;
        // Most lines carry no marker: ask the control only about the next line that has one.
        if (nextMarked >= 0 && nextMarked < line)
            nextMarked = static_cast<int>(sci(B::SCI_MARKERNEXT, line, -1));
        const unsigned mask =
            line == nextMarked ? static_cast<unsigned>(sci(B::SCI_MARKERGET, line)) : 0;
        applyMarkers(
            sci, line,
            DecideStyledLineMarkers(length, check, colonMissing, caretAtLineEnd, hideError), mask);
        sci.ptr(B::SCI_SETSTYLINGEX, styles.size(), styles.data());

        lineStartPos += next - lineStart;
        lineStart = next;
    }
    progress.reset();

    if (prefs.UndoRedoState == 1) {
        // An empty group ends the current undo step: the next change starts a new one.
        sci(B::SCI_BEGINUNDOACTION);
        sci(B::SCI_ENDUNDOACTION);
    }
}

// The line's text without its end-of-line characters.
std::string lineText(const Sci& sci, int line, long start) {
    const long end = sci(B::SCI_GETLINEENDPOSITION, line);
    if (end <= start)
        return {};
    std::string text(static_cast<std::size_t>(end - start), '\0');
    const auto* data =
        reinterpret_cast<const char*>(sci(B::SCI_GETRANGEPOINTER, start, end - start));
    text.assign(data, static_cast<std::size_t>(end - start));
    return text;
}

void onUpdateUi(QsciScintillaBase* editor, const Preferences& prefs) {
    const Sci sci(editor);
    const long caret = sci(B::SCI_GETCURRENTPOS);
    if (caret <= 0 || sci(B::SCI_GETANCHOR) != caret)
        return;
    const int line = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, caret));
    LastMarkedLine& last = lastMarkedLine();
    if (last.Editor == editor) {
        if (last.Line == line)
            return;
        MarkHexLine(editor, last.Line, prefs);
    } else {
        MarkHexLine(editor, line, prefs);
        if (last.Editor)
            MarkHexLine(last.Editor, last.Line, prefs);
    }
    last.Line = line;
    last.Editor = editor;
}

void onMarginClick(QsciScintillaBase* editor, int position, int margin, const Preferences& prefs) {
    if (margin != kMarginMarkers)
        return;
    const Sci sci(editor);
    const int line = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, position));
    if (!(static_cast<unsigned>(sci(B::SCI_MARKERGET, line)) & (1u << kMarkerErrorCircle)))
        return;
    const long start = sci(B::SCI_POSITIONFROMLINE, line);
    const std::string text = lineText(sci, line, start);
    if (text.empty())
        return;
    if (sci(B::SCI_CALLTIPACTIVE))
        sci(B::SCI_CALLTIPCANCEL);
    const HexLineCheck check = CheckHexLine(text, hexDataFormatFromSetting(prefs.HEX_DataFormat));
    if (check.Flags == 0)
        return;
    const std::string message = DescribeHexLine(check);
    sci.ptr(B::SCI_CALLTIPSHOW, static_cast<std::uintptr_t>(start), message.c_str());
}

} // namespace

int OnEditorNotify(QsciScintillaBase* editor, const EditorNotification& notification,
                   const Preferences& prefs, QProgressBar* progress) {
    switch (notification.code) {
    case EditorEvent::StyleNeeded:
        stylePass(editor, notification.position, prefs, progress);
        break;
    case EditorEvent::UpdateUi:
        onUpdateUi(editor, prefs);
        break;
    case EditorEvent::MarginClick:
        onMarginClick(editor, notification.position, notification.margin, prefs);
        break;
    case EditorEvent::Other:
        break;
    }
    return 0;
}

void MarkHexLine(QsciScintillaBase* editor, int line, const Preferences& prefs) {
    const Sci sci(editor);
    // A remembered line that the editor no longer holds must not touch any other line.
    if (line < 0 || line >= sci(B::SCI_GETLINECOUNT))
        return;
    const long start = sci(B::SCI_POSITIONFROMLINE, line);
    const std::string text = lineText(sci, line, start);
    const HexLineCheck check =
        text.empty() ? HexLineCheck{}
                     : CheckHexLine(text, hexDataFormatFromSetting(prefs.HEX_DataFormat));
    applyMarkers(sci, line, DecideRecheckedLineMarkers(static_cast<int>(text.size()), check));
}

void AttachHexEditor(QsciScintillaBase* editor, const Preferences& prefs, QProgressBar* progress) {
    const Sci sci(editor);
    sci(B::SCI_SETLEXER, B::SCLEX_CONTAINER);
    const Preferences* settings = &prefs;
    QPointer<QProgressBar> bar(progress);
    QObject::connect(editor, &B::SCN_STYLENEEDED, editor, [editor, settings, bar](int position) {
        OnEditorNotify(editor, {EditorEvent::StyleNeeded, position, 0}, *settings, bar.data());
    });
    QObject::connect(editor, &B::SCN_UPDATEUI, editor, [editor, settings](int) {
        OnEditorNotify(editor, {EditorEvent::UpdateUi, 0, 0}, *settings, nullptr);
    });
    // Only changes that add or remove lines can change the largest line number; styling
    // passes report themselves as modifications too, with no lines added.
    QObject::connect(editor, &B::SCN_MODIFIED, editor,
                     [editor](int, int, const char*, int, int linesAdded) {
                         if (linesAdded != 0)
                             FitLineNumberMargin(editor);
                     });
    QObject::connect(editor, &B::SCN_MARGINCLICK, editor,
                     [editor, settings](int position, int, int margin) {
                         OnEditorNotify(editor, {EditorEvent::MarginClick, position, margin},
                                        *settings, nullptr);
                     });
}

} // namespace kalvo
