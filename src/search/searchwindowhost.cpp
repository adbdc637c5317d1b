// The error search's production host over the shown editor and the search window's controls.
#include "search/searchwindowhost.h"

#include "editor/editorroom.h"
#include "editor/editorview.h"
#include "editor/sci.h"
#include "hex/hexstyling.h"
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <QWindow>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <cstring>
#include <new>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// Polls between two looks at the clock; a poll comes after every line or pair, so this keeps
// the clock off the hot path while still reading it many times per slice.
constexpr int kPollsPerClockRead = 64;

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// The report wraps at word boundaries, and Scintilla measures a line's text again for every
// wrap, in runs of one style; only runs shorter than 30 bytes go into its measurement cache. The
// words of the appended text alternate between two styles that look the same (every report
// style is a copy of the default one), so a report of millions of similar lines is measured
// mostly from the cache.
void markWords(const Sci& report, long at, const std::string& text) {
    std::string styles(text.size(), '\0');
    char style = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        styles[k] = style;
        if (text[k] == '\n')
            style = 0;
        else if (text[k] == ' ' && k + 1 < text.size() && text[k + 1] != ' ')
            style = static_cast<char>(1 - style);
    }
    report(B::SCI_STARTSTYLING, static_cast<std::uintptr_t>(at), 255);
    report.ptr(B::SCI_SETSTYLINGEX, styles.size(), styles.data());
}

} // namespace

CancelPoll::CancelPoll(QAbstractButton* cancel, std::chrono::milliseconds slice)
    : m_cancel(cancel), m_sliceMs(slice.count()) {
    if (cancel)
        connect(cancel, &QAbstractButton::clicked, this, [this] { m_stopped = true; });
    qApp->installEventFilter(this);
    m_clock.start();
}

CancelPoll::~CancelPoll() {
    qApp->removeEventFilter(this);
}

void CancelPoll::lookAtTheClock() {
    m_countdown = m_sliceMs > 0 ? kPollsPerClockRead : 1;
    if (m_clock.elapsed() >= m_sliceMs)
        slice();
}

void CancelPoll::slice() {
    if (beforeSlice)
        beforeSlice();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ++m_slices;
    m_clock.restart();
}

// A box or menu opened during the run (by a timer) must stay usable, or it could never close.
static bool openedMeanwhile(QObject* receiver) {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* popup = QApplication::activePopupWidget();
    if (receiver->isWindowType()) {
        return (modal && receiver == modal->windowHandle()) ||
               (popup && receiver == popup->windowHandle());
    }
    if (!receiver->isWidgetType())
        return false;
    QWidget* top = static_cast<QWidget*>(receiver)->window();
    return top == modal || top == popup;
}

bool CancelPoll::mayReach(QObject* receiver) const {
    // Window-level input is routed on to the widget under the pointer or with the focus, where
    // it is judged.
    if (receiver->isWindowType())
        return true;
    if (!receiver->isWidgetType())
        return false; // shortcuts go to actions, not widgets
    auto* widget = static_cast<QWidget*>(receiver);
    if (m_cancel && (widget == m_cancel || m_cancel->isAncestorOf(widget)))
        return true;
    return openedMeanwhile(receiver);
}

bool CancelPoll::eventFilter(QObject* watched, QEvent* event) {
    if (!isUserInput(event->type()))
        return false;
    if (event->type() == QEvent::Close) {
        if (openedMeanwhile(watched))
            return false;
        event->ignore(); // the window system is told the window stays
        return true;
    }
    if (mayReach(watched))
        return false;
    event->accept();
    return true;
}

WindowSearchHost::WindowSearchHost(QsciScintillaBase* document, const SearchControls& controls,
                                   Prompts& prompts, CancelPoll& poll)
    : m_document(document), m_controls(controls), m_prompts(prompts), m_poll(poll) {
    if (document) {
        m_documentPointer = Sci(document)(B::SCI_GETDOCPOINTER);
        m_watch = QObject::connect(document, &QsciScintillaBase::SCN_MODIFIED, document,
                                   [this](int, int type) {
                                       if (type & (B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT)) {
                                           m_textChanged = true;
                                           m_poll.stop();
                                       }
                                   });
    }
    m_poll.beforeSlice = [this] {
        flush();
    };
}

WindowSearchHost::~WindowSearchHost() {
    QObject::disconnect(m_watch);
    m_poll.beforeSlice = nullptr;
}

bool WindowSearchHost::documentAvailable() const {
    return m_document != nullptr;
}

int WindowSearchHost::lineCount() const {
    if (!m_document)
        return 1;
    return static_cast<int>(Sci(m_document)(B::SCI_GETLINECOUNT));
}

bool WindowSearchHost::indexLines() const {
    if (m_bytes)
        return true;
    if (!m_document || m_textChanged)
        return false;
    const Sci sci(m_document);
    const long length = sci(B::SCI_GETLENGTH);
    const char* bytes = reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER));
    if (!bytes)
        return false;
    // Lines end as in the editor: LF, CR LF or a lone CR.
    std::vector<int> starts;
    starts.reserve(static_cast<std::size_t>(sci(B::SCI_GETLINECOUNT)) + 1);
    starts.push_back(0);
    // memchr finds line feeds many bytes at a time; a CR is looked for only between them.
    const char* const end = bytes + length;
    for (const char* p = bytes; p < end;) {
        const auto* lf =
            static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = lf ? lf : end;
        // A CR right before the LF belongs to it; any other CR ends a line of its own.
        const char* crEnd = lf && lf > p && lf[-1] == '\r' ? lf - 1 : stop;
        while (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(crEnd - p))) {
            p = static_cast<const char*>(cr) + 1;
            starts.push_back(static_cast<int>(p - bytes));
        }
        if (!lf)
            break;
        starts.push_back(static_cast<int>(lf + 1 - bytes));
        p = lf + 1;
    }
    if (static_cast<long>(starts.size()) != sci(B::SCI_GETLINECOUNT))
        return false; // line ends of another kind: read through the editor instead
    starts.push_back(static_cast<int>(length));
    m_starts = std::move(starts);
    m_bytes = bytes;
    return true;
}

std::string_view WindowSearchHost::lineView(int line, std::string& scratch) const {
    if (m_textChanged || !m_document)
        return {};
    if (!m_bytes && !indexLines()) {
        lineText(line, scratch);
        return scratch;
    }
    if (line < 0 || line + 1 >= static_cast<int>(m_starts.size()))
        return {};
    const auto begin = static_cast<std::size_t>(m_starts[static_cast<std::size_t>(line)]);
    std::size_t end = static_cast<std::size_t>(m_starts[static_cast<std::size_t>(line) + 1]);
    // Only a line's end can hold CR or LF.
    while (end > begin && (m_bytes[end - 1] == '\n' || m_bytes[end - 1] == '\r'))
        --end;
    return std::string_view(m_bytes + begin, end - begin);
}

void WindowSearchHost::lineText(int line, std::string& text) const {
    text.clear();
    if (!m_document || m_textChanged || line < 0)
        return;
    const Sci sci(m_document);
    const long length = sci(B::SCI_LINELENGTH, static_cast<std::uintptr_t>(line));
    if (length <= 0)
        return;
    // SCI_GETLINE writes exactly the line's bytes with its line end and no terminator.
    text.resize(static_cast<std::size_t>(length));
    sci.ptr(B::SCI_GETLINE, static_cast<std::uintptr_t>(line), text.data());
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
}

bool WindowSearchHost::hasMarkers(int line) const {
    // Any marker counts, marker 31 (the sign bit of the mask) included.
    return m_document && Sci(m_document)(B::SCI_MARKERGET, static_cast<std::uintptr_t>(line)) != 0;
}

void WindowSearchHost::addErrorMarkers(int line) {
    if (!m_document)
        return;
    const Sci sci(m_document);
    sci(B::SCI_MARKERADD, static_cast<std::uintptr_t>(line), kMarkerErrorCircle);
    sci(B::SCI_MARKERADD, static_cast<std::uintptr_t>(line), kMarkerErrorBackground);
}

void WindowSearchHost::clearMarkers(int line) {
    if (m_document)
        Sci{m_document}(B::SCI_MARKERDELETE, static_cast<std::uintptr_t>(line), -1);
}

void WindowSearchHost::clearReport() {
    m_pendingReport.clear();
    Sci(m_controls.report).ptr(B::SCI_SETTEXT, 0, "");
    FitLineNumberMargin(m_controls.report);
}

void WindowSearchHost::appendReport(const std::string& text) {
    // Each insertion into the control costs time in proportion to the text before it (its
    // accessibility notice counts characters from the start), so findings are handed over
    // once per slice rather than line by line.
    m_pendingReport += text;
}

void WindowSearchHost::flush() {
    if (!m_pendingReport.empty()) {
        // A control that fails to grow is left damaged; ask first.
        if (!EditorHasRoomFor(m_controls.report, m_pendingReport.size(),
                              CountLineEnds(m_pendingReport.data(), m_pendingReport.size())))
            throw std::bad_alloc();
        const Sci report(m_controls.report);
        const long at = report(B::SCI_GETLENGTH);
        report.ptr(B::SCI_APPENDTEXT, m_pendingReport.size(), m_pendingReport.data());
        markWords(report, at, m_pendingReport);
        m_pendingReport.clear();
        FitLineNumberMargin(m_controls.report);
    }
    if (m_controls.progress->value() != m_progress)
        m_controls.progress->setValue(m_progress);
}

void WindowSearchHost::abandon() {
    std::string().swap(m_pendingReport);
    m_progress = 0;
    m_controls.progress->setValue(0);
    m_controls.cancel->setEnabled(false);
    m_controls.currentAction->clear();
}

void WindowSearchHost::setProgressMaximum(int maximum) {
    m_controls.progress->setMaximum(maximum);
    flush();
}

void WindowSearchHost::setProgress(int value) {
    // A bar repaints itself at once on many value changes; between slices nobody can see them.
    m_progress = value;
}

void WindowSearchHost::setCurrentAction(const std::string& text) {
    m_controls.currentAction->setText(QString::fromStdString(text));
}

void WindowSearchHost::setCancelEnabled(bool enabled) {
    flush();
    m_controls.cancel->setEnabled(enabled);
}

bool WindowSearchHost::pollCancel() {
    const bool cancelled = m_poll.poll();
    if (!m_document || m_textChanged)
        return true;
    // The editor can only be given another document while events are processed.
    if (m_poll.slices() != m_slicesSeen) {
        m_slicesSeen = m_poll.slices();
        if (Sci(m_document)(B::SCI_GETDOCPOINTER) != m_documentPointer) {
            m_textChanged = true;
            return true;
        }
    }
    return cancelled;
}

void WindowSearchHost::keepAlive() {
    // A cancel stays recorded in the poll, and a changed document in m_textChanged (reads then
    // see an empty document): both stop the run at its next poll.
    pollCancel();
}

void WindowSearchHost::warn(const std::string& title, const std::string& text) {
    MessageRequest request;
    request.title = title;
    request.text = text;
    request.icon = PromptIcon::Warning;
    request.buttons = PromptButtons::Ok;
    request.defaultButton = PromptAnswer::Ok;
    request.parent = m_controls.window;
    m_prompts.message(request);
}

} // namespace kalvo
