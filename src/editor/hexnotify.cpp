// Carries out the colouring and marking decisions on the editor control as it reports events.
#include "editor/hexnotify.h"

#include "editor/editorview.h"
#include "editor/sci.h"
#include "hex/hexdiagnostics.h"
#include "hex/hexline.h"
#include "hex/hexstyling.h"
#include "prefs/preferences.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <memory>
#include <span>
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
                // Lay the bar out now: a pass may run before events are processed.
                if (toolbar->layout())
                    toolbar->layout()->activate();
                return;
            }
        }
    }
    bar->setVisible(visible);
}

// Shows the pass's progress. The bar is never repainted on the spot: a repaint flushes every
// dirty region of the window, the editor's too, and doing that a hundred times in a pass cost
// far more than the pass itself. A pass that runs in one go is short; one that runs in slices
// is painted by the event loop between them.
class PassProgress {
public:
    PassProgress(QProgressBar* bar, int maximum) : m_bar(bar) {
        if (!m_bar)
            return;
        m_step = maximum / 100 > 1 ? maximum / 100 : 1;
        setProgressVisible(m_bar, true);
        quietly([&] {
            m_bar->reset();
            m_bar->setRange(0, maximum);
            m_bar->setValue(0);
        });
    }
    ~PassProgress() {
        if (m_bar)
            setProgressVisible(m_bar, false);
    }
    PassProgress(const PassProgress&) = delete;
    PassProgress& operator=(const PassProgress&) = delete;

    void setMaximum(int maximum) {
        if (m_bar && maximum > m_bar->maximum()) {
            m_step = maximum / 100 > 1 ? maximum / 100 : 1;
            quietly([&] { m_bar->setMaximum(maximum); });
        }
    }

    void set(int value) {
        if (m_bar && value >= m_next) {
            quietly([&] { m_bar->setValue(value); });
            m_next = value + m_step;
        }
    }

private:
    // QProgressBar::setValue repaints at once; with updates off it only schedules a paint.
    template <typename F> void quietly(F change) {
        const bool enabled = m_bar->updatesEnabled();
        m_bar->setUpdatesEnabled(false);
        change();
        m_bar->setUpdatesEnabled(enabled);
    }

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

class StylingGuard {
public:
    explicit StylingGuard(QsciScintillaBase* editor) : m_outer(g_stylingEditor) {
        g_stylingEditor = editor;
    }
    ~StylingGuard() { g_stylingEditor = m_outer; }
    StylingGuard(const StylingGuard&) = delete;
    StylingGuard& operator=(const StylingGuard&) = delete;

private:
    QsciScintillaBase* m_outer;
};

// A request for the view that starts this many lines or more above it is served for the lines
// in view at once and for the rest in slices when the program is idle (see IdleStyler).
constexpr int kDeferMinLines = 4096;
// One idle slice styles chunks of this many lines until it has run this long. A screen reader
// asks many questions in turn after the caret moves, each only once the last was answered, and
// each waits for the slice that runs when it comes: a quarter millisecond keeps a burst of fifty
// within a few tens of milliseconds. Smaller chunks would overshoot less but cost a change
// notice of the control each.
constexpr int kSliceChunkLines = 128;
constexpr qint64 kSliceNs = 250'000;
// Styles are handed to the control in batches of about this many bytes.
constexpr std::size_t kStyleBatchBytes = 64 * 1024;

// Styles and marks every line from firstLine to lastLine, from the start of firstLine on; the
// styled position ends at the start of the line after lastLine (or at the end of the text).
// `progressBase` is the line the progress counts from.
void styleLines(const Sci& sci, int firstLine, int lastLine, const Preferences& prefs,
                PassProgress* progress, int progressBase) {
    const long caret = sci(B::SCI_GETCURRENTPOS);
    const long docLength = sci(B::SCI_GETLENGTH);
    const long lineCount = sci(B::SCI_GETLINECOUNT);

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

    if (!text)
        text = "";
    std::vector<std::uint8_t> styles;
    styles.reserve(kStyleBatchBytes + 256);
    const auto flushStyles = [&] {
        if (!styles.empty())
            sci.ptr(B::SCI_SETSTYLINGEX, styles.size(), styles.data());
        styles.clear();
    };
    const char* const rangeEnd = text + (end - start);
    const char* lineStart = text;
    long lineStartPos = start;
    // Line by line, so that an empty last line of the text also loses its markers.
    for (int line = firstLine; line <= lastLine; ++line) {
        const char* lineEnd = lineStart;
        while (lineEnd < rangeEnd && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        const char* next = lineEnd < rangeEnd ? lineEnd + eolLength(lineEnd, rangeEnd) : lineEnd;
        const auto length = static_cast<int>(lineEnd - lineStart);
        const std::string_view lineText(lineStart, static_cast<std::size_t>(length));

        if (progress)
            progress->set(line - progressBase);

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

        const std::size_t at = styles.size();
        styles.resize(at + static_cast<std::size_t>(next - lineStart));
        const bool colonMissing =
            StyleHexLine(lineText, check, expected, std::span(styles).subspan(at));
        const bool caretAtLineEnd = lineStartPos + length == caret;
        // Asked line by line: a search for the next marked line would run on through every
        // unmarked line below, to the end of the text in a document not yet styled.
        const auto mask = static_cast<unsigned>(sci(B::SCI_MARKERGET, line));
        applyMarkers(
            sci, line,
            DecideStyledLineMarkers(length, check, colonMissing, caretAtLineEnd, hideError), mask);
        // Styles go over in batches: every styling call is a change notice with its signal.
        if (styles.size() >= kStyleBatchBytes)
            flushStyles();

        lineStartPos += next - lineStart;
        lineStart = next;
    }
    flushStyles();
}

// Keeps a widget's update requests from queueing a paint while it lives, and leaves its
// updates as they were without the repaint that re-enabling them would ask for.
class QuietView {
public:
    QuietView(QWidget* view, bool quiet)
        : m_view(quiet && view->updatesEnabled() ? view : nullptr) {
        if (m_view)
            m_view->setUpdatesEnabled(false);
    }
    ~QuietView() {
        if (m_view) {
            m_view->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
            m_view->setAttribute(Qt::WA_UpdatesDisabled, false);
        }
    }
    QuietView(const QuietView&) = delete;
    QuietView& operator=(const QuietView&) = delete;

private:
    QWidget* m_view;
};

// The rest of a long pass asked for by the editor's paint. Scintilla keeps a single styled-up-to
// position and asks for everything from there to the end of the view, but each line of a HEX file
// is styled by itself: the page in view is styled first, the styled-up-to position is put back
// where it was, and this object styles onwards from it in slices of a fraction of a millisecond,
// each from a zero-time timer, so input and painting get through between slices. Lines are styled
// in order, the page again on the way, so the result is that of one full pass; an edit lowers the
// styled position and the slices simply start again from there. Lives as a child of its editor.
class IdleStyler : public QObject {
public:
    static IdleStyler* of(QsciScintillaBase* editor) {
        // No meta-object of its own: found by name, since a cast by type would take any child.
        auto* styler = dynamic_cast<IdleStyler*>(
            editor->findChild<QObject*>(kObjectName, Qt::FindDirectChildrenOnly));
        return styler ? styler : new IdleStyler(editor);
    }

    // Styles up to the end of the line of `position` in later slices.
    void extend(long position, const Preferences& prefs, QProgressBar* bar) {
        const long document = Sci(m_editor)(B::SCI_GETDOCPOINTER);
        if (!m_timer.isActive() || document != m_document) {
            stop();
            m_document = document;
            m_target = position;
        } else {
            m_target = std::max(m_target, position);
        }
        m_prefs = &prefs;
        m_bar = bar;
        if (!m_timer.isActive())
            m_timer.start();
    }

private:
    static constexpr const char* kObjectName = "kalvo-idle-styler";

    explicit IdleStyler(QsciScintillaBase* editor) : QObject(editor), m_editor(editor) {
        setObjectName(kObjectName);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { slice(); });
    }

    void stop() {
        m_timer.stop();
        m_progress.reset();
    }

    void slice() {
        // The processor goes first to whoever the last turn of the event loop woke (the screen
        // reader given an answer, the window manager's ping), which on a busy machine would
        // otherwise wait behind several slices for its turn.
        QThread::yieldCurrentThread();
        if (g_stylingEditor)
            return; // a pass runs further up the stack; try again at the next turn
        const Sci sci(m_editor);
        if (sci(B::SCI_GETDOCPOINTER) != m_document) {
            stop(); // another document was put in; its own paint asks for what it needs
            return;
        }
        const long length = sci(B::SCI_GETLENGTH);
        const long lineCount = sci(B::SCI_GETLINECOUNT);
        const auto targetLine = static_cast<int>(
            sci(B::SCI_LINEFROMPOSITION, static_cast<std::uintptr_t>(std::min(m_target, length))));
        const long goal =
            targetLine + 1 < lineCount ? sci(B::SCI_POSITIONFROMLINE, targetLine + 1) : length;
        long styled = sci(B::SCI_GETENDSTYLED);
        if (styled >= goal) {
            stop();
            return;
        }

        StylingGuard guard(m_editor);
        auto firstLine = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, styled));
        if (!m_progress && m_bar && targetLine >= firstLine + kProgressMinLines) {
            m_progressBase = firstLine;
            m_progress = std::make_unique<PassProgress>(m_bar, targetLine - firstLine);
        } else if (m_progress) {
            m_progress->setMaximum(targetLine - m_progressBase);
        }
        const auto top =
            static_cast<int>(sci(B::SCI_DOCLINEFROMVISIBLE, sci(B::SCI_GETFIRSTVISIBLELINE)));
        QElapsedTimer clock;
        clock.start();
        while (styled < goal) {
            const int lastLine = std::min(firstLine + kSliceChunkLines - 1, targetLine);
            {
                // Scintilla redraws the whole view after any styling above it (a style there
                // could reach down into the view in other languages); a HEX line's styles
                // reach no other line, so lines wholly above the view repaint nothing.
                const QuietView quiet(m_editor->viewport(), lastLine < top);
                styleLines(sci, firstLine, lastLine, *m_prefs, m_progress.get(), m_progressBase);
            }
            styled = sci(B::SCI_GETENDSTYLED);
            firstLine = lastLine + 1;
            if (clock.nsecsElapsed() >= kSliceNs)
                break;
        }
        if (styled >= goal)
            stop();
    }

    QsciScintillaBase* m_editor;
    QTimer m_timer;
    long m_document = 0;
    long m_target = 0;
    const Preferences* m_prefs = nullptr;
    QPointer<QProgressBar> m_bar;
    std::unique_ptr<PassProgress> m_progress;
    int m_progressBase = 0;
};

bool isPainting(QsciScintillaBase* editor) {
    return editor->viewport()->testAttribute(Qt::WA_WState_InPaintEvent) ||
           editor->testAttribute(Qt::WA_WState_InPaintEvent);
}

void stylePass(QsciScintillaBase* editor, int position, const Preferences& prefs,
               QProgressBar* progressBar) {
    if (g_stylingEditor == editor)
        return;
    StylingGuard guard(editor);

    const Sci sci(editor);
    const long styledEnd = sci(B::SCI_GETENDSTYLED);
    const int firstLine = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, styledEnd));
    int lastLine = static_cast<int>(sci(B::SCI_LINEFROMPOSITION, position < 0 ? 0 : position));
    if (lastLine < firstLine)
        lastLine = firstLine;

    // Scintilla asks for everything up to the end of the view when it paints or scrolls. When
    // that request ends in view and starts far above it, the lines in view are styled now and
    // the rest when idle; any other request is served whole.
    const long topVisible = sci(B::SCI_GETFIRSTVISIBLELINE);
    const int top = static_cast<int>(sci(B::SCI_DOCLINEFROMVISIBLE, topVisible));
    // Scintilla asks up to the start of the second line after the last one partly in view.
    const int bottom = static_cast<int>(
        sci(B::SCI_DOCLINEFROMVISIBLE, topVisible + sci(B::SCI_LINESONSCREEN) + 1));
    if (lastLine <= bottom + 2 && top - firstLine >= kDeferMinLines) {
        styleLines(sci, std::min(top, lastLine), lastLine, prefs, nullptr, 0);
        sci(B::SCI_STARTSTYLING, styledEnd, 255); // the lines above the view wait
        IdleStyler::of(editor)->extend(position, prefs, progressBar);
    } else {
        // A pass asked for from inside the editor's own paint cannot show progress: showing
        // the bar would lay out and paint the window while it is being painted.
        std::unique_ptr<PassProgress> progress;
        if (progressBar && !isPainting(editor) && lastLine >= firstLine + kProgressMinLines)
            progress = std::make_unique<PassProgress>(progressBar, lastLine - firstLine);
        styleLines(sci, firstLine, lastLine, prefs, progress.get(), firstLine);
    }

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
    UsePlainAccessibilityUnlessActive();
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

void RemarkHexEditor(QsciScintillaBase* editor, const Preferences& prefs, QProgressBar* progress) {
    const Sci sci(editor);
    // Lowering the styled end makes the next paint ask for the view again; everything below
    // the view is left to the idle slices, which carry on from the styled end to the target.
    sci(B::SCI_STARTSTYLING, 0, 255);
    IdleStyler::of(editor)->extend(sci(B::SCI_GETLENGTH), prefs, progress);
    editor->viewport()->update();
}

} // namespace kalvo
