// The error search's production host: the shown editor, the search window's controls and a
// cancel poll that keeps the program painted while refusing all input but the Cancel button.
#pragma once

#include "search/core/searchhost.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QWidget;
class QsciScintillaBase;

namespace kalvo {

class Prompts;

// Lives for one run. While it exists every user input to the program's windows is swallowed
// (keys, mouse, wheel, shortcuts, drops, close requests), except input meant for the cancel
// button and for a modal box or popup opened meanwhile (a timer may open one). poll() lets
// pending events through once per time slice, so windows repaint and timers run without
// slowing a run down to the speed of the event queue.
class CancelPoll : public QObject {
public:
    explicit CancelPoll(QAbstractButton* cancel,
                        std::chrono::milliseconds slice = std::chrono::milliseconds(15));
    ~CancelPoll() override;
    CancelPoll(const CancelPoll&) = delete;
    CancelPoll& operator=(const CancelPoll&) = delete;

    // True once the cancel button was clicked or stop() was called.
    bool poll() {
        // Called for every line: the clock is read only every so many calls.
        if (--m_countdown <= 0)
            lookAtTheClock();
        return m_stopped;
    }
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }
    // How many slices of event processing have run: nothing outside the run can act between two
    // polls that see the same count.
    unsigned slices() const { return m_slices; }
    // Runs right before each slice of event processing (deferred control updates go here).
    std::function<void()> beforeSlice;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookAtTheClock();
    void slice();
    bool mayReach(QObject* receiver) const;

    QPointer<QAbstractButton> m_cancel;
    QElapsedTimer m_clock;
    qint64 m_sliceMs;
    int m_countdown = 0;
    unsigned m_slices = 0;
    bool m_stopped = false;
};

// The controls of the search window a run writes to.
struct SearchControls {
    QsciScintillaBase* report = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* currentAction = nullptr;
    QAbstractButton* cancel = nullptr;
    QWidget* window = nullptr; // parent of the warning box
};

// Reads the document and sets its markers through raw Scintilla messages. The editor is taken
// once, when the run starts: should it be destroyed, or its text changed by anything that still
// runs during a search (a file handed over by a second start), the run stops at its next poll
// instead of reading a document other than the one it began with.
class WindowSearchHost : public SearchHost {
public:
    WindowSearchHost(QsciScintillaBase* document, const SearchControls& controls, Prompts& prompts,
                     CancelPoll& poll);
    ~WindowSearchHost() override;
    WindowSearchHost(const WindowSearchHost&) = delete;
    WindowSearchHost& operator=(const WindowSearchHost&) = delete;

    bool documentAvailable() const override;
    int lineCount() const override;
    void lineText(int line, std::string& text) const override;
    using SearchHost::lineText;
    // In place, from the editor's own buffer: the checks read every line several times.
    std::string_view lineView(int line, std::string& scratch) const override;
    bool hasMarkers(int line) const override;
    void addErrorMarkers(int line) override;
    void clearMarkers(int line) override;
    void clearReport() override;
    void appendReport(const std::string& text) override;
    void setProgressMaximum(int maximum) override;
    void setProgress(int value) override;
    void setCurrentAction(const std::string& text) override;
    void setCancelEnabled(bool enabled) override;
    bool pollCancel() override;
    void keepAlive() override;
    void warn(const std::string& title, const std::string& text) override;

    // Shows the report text and progress kept back between slices; called by the poll and
    // after the run. Throws std::bad_alloc, adding nothing, when the report control could not
    // get the memory for the text.
    void flush();
    // After a run that failed half-way: drops the report text kept back and puts the controls
    // back as a finished run leaves them.
    void abandon();

private:
    QPointer<QsciScintillaBase> m_document;
    SearchControls m_controls;
    Prompts& m_prompts;
    CancelPoll& m_poll;
    bool indexLines() const;

    QMetaObject::Connection m_watch;
    // A document put in whole (a file opened into the tab) announces no text change.
    long m_documentPointer = 0;
    unsigned m_slicesSeen = 0;
    bool m_textChanged = false;
    // The document's bytes and line starts, taken on first use; the bytes stay put as long as
    // the text is not changed (markers do not move them).
    mutable const char* m_bytes = nullptr;
    mutable std::vector<int> m_starts;
    int m_progress = 0;
    std::string m_pendingReport;
};

} // namespace kalvo
