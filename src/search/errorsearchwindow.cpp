// The error search window: its controls, the report control, the popup and one run at a time.
#include "search/errorsearchwindow.h"

#include "commands/core/livetexts.h"
#include "commands/core/menucommand.h"
#include "docs/tablist.h"
#include "editor/editorview.h"
#include "editor/sci.h"
#include "hex/hexline.h"
#include "search/core/errorsearch.h"
#include "search/searchwindowhost.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "ui/qtext.h"
#include "ui/windowplace.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <cctype>
#include <new>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

constexpr QSize kWindowSize(300, 280);
constexpr int kWindowMargin = 10; // right of the widest control
constexpr int kReportLineNumberWidth = 30;

constexpr long winColor(int red, int green, int blue) {
    return red + green * 256L + blue * 65536L;
}

QPointer<ErrorSearchWindow>& openWindow() {
    static QPointer<ErrorSearchWindow> window;
    return window;
}

// A plain widget is announced as a filler; this window is a dialog, named by its title.
void AnnounceAsDialog() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* window = qobject_cast<ErrorSearchWindow*>(object);
            return window ? new QAccessibleWidget(window, QAccessible::Dialog) : nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace

std::optional<long> ReportNamedLine(std::string_view reportLine) {
    namespace T = SearchTexts;
    for (std::string_view head :
         {T::BadLineHead, T::GapHead, T::BackwardHead, T::RepeatHead, T::AfterEndHead}) {
        if (!reportLine.starts_with(head))
            continue;
        long line = 0;
        std::size_t i = head.size();
        for (; i < reportLine.size() && std::isdigit(static_cast<unsigned char>(reportLine[i]));
             ++i) {
            if (line > 1'000'000'000L)
                return std::nullopt;
            line = line * 10 + (reportLine[i] - '0');
        }
        if (i == head.size() || line < 1)
            return std::nullopt;
        return line;
    }
    return std::nullopt;
}

ErrorSearchWindow::ErrorSearchWindow(QWidget* owner, EditorSource currentEditor, Prompts& prompts,
                                     const Preferences& prefs, ReportPopup popup)
    // A dialog-type window is kept above its owner by the window manager (a plain window falls
    // behind the main window when that is clicked); it is not modal, and keeps its minimise
    // button.
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint),
      m_currentEditor(std::move(currentEditor)), m_prompts(prompts), m_prefs(prefs),
      m_popup(popup) {
    AnnounceAsDialog();
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(SearchWindowText::Title));
    setFont(InterfaceFont());
    buildControls();
    // 300 x 280 unless a control grown to its text needs more room, with the same margin.
    int width = kWindowSize.width();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            width = std::max(width, child->geometry().right() + 1 + kWindowMargin);
    }
    setFixedSize(width, kWindowSize.height());
    if (!m_popup.menu)
        buildOwnPopup();
    CentreOverOwner(this, owner);
}

ErrorSearchWindow::~ErrorSearchWindow() {
    if (openWindow() == this)
        openWindow() = nullptr;
}

void ErrorSearchWindow::buildControls() {
    // Texts keep their place but are never cut: the installed interface font may run wider than
    // the one the layout was measured with.
    auto place = [](QWidget* w, int x, int y, int width, int height) {
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w))
            width = std::max(width, w->sizeHint().width());
        w->setGeometry(x, y, width, height);
    };
    m_lineByLine = new QCheckBox(qs(SearchWindowText::LineByLine), this);
    place(m_lineByLine, 10, 10, 140, 16);
    m_missingLines = new QCheckBox(qs(SearchWindowText::MissingLines), this);
    place(m_missingLines, 10, 30, 158, 16);
    m_repeatedLines = new QCheckBox(qs(SearchWindowText::RepeatedLines), this);
    place(m_repeatedLines, 10, 50, 170, 16);

    auto* caption = new QLabel(qs(SearchWindowText::CurrentAction), this);
    place(caption, 10, 74, 108, 16);
    QPalette red = caption->palette();
    red.setColor(QPalette::WindowText, QColor(4, 10, 200));
    caption->setPalette(red);
    m_currentAction = new QLabel(this);
    // Starts after its caption, which may have grown; ends where the layout ends it, or further
    // when the longest check name needs it (the window then grows with it).
    const int actionX = std::max(120, caption->geometry().right() + 3);
    int actionWidth = 290 - actionX;
    for (std::string_view action : {SearchTexts::LineByLineTitle, SearchTexts::MissingLinesTitle,
                                    SearchTexts::RepeatedLinesTitle}) {
        m_currentAction->setText(qs(action));
        actionWidth = std::max(actionWidth, m_currentAction->sizeHint().width());
    }
    m_currentAction->clear();
    place(m_currentAction, actionX, 74, actionWidth, 16);

    m_progress = new QProgressBar(this);
    place(m_progress, 10, 92, 200, 16);
    m_progress->setRange(0, 10);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    m_cancel = new QPushButton(qs(SearchWindowText::Cancel), this);
    place(m_cancel, 220, 90, 70, 20);
    m_cancel->setEnabled(false);
    m_cancel->setAutoDefault(false);
    m_search = new QPushButton(qs(SearchWindowText::Search), this);
    place(m_search, 220, 48, 70, 20);
    m_search->setEnabled(false);
    m_search->setAutoDefault(false);

    auto* found = new QLabel(qs(SearchWindowText::ErrorsFound), this);
    place(found, 10, 124, 100, 16);
    // The report's document, named beside the caption and kept to the report's width; the
    // window's title stays as it is.
    m_documentName = new QLabel(this);
    m_documentName->setTextFormat(Qt::PlainText);
    const int nameX = found->geometry().right() + 9;
    m_documentName->setGeometry(nameX, 124, std::max(0, 290 - nameX), 16);

    m_report = new QsciScintillaBase(this);
    place(m_report, 10, 140, 280, 130);
    setUpReport();

    for (QCheckBox* box : {m_lineByLine, m_missingLines, m_repeatedLines})
        connect(box, &QCheckBox::toggled, this, &ErrorSearchWindow::updateSearchEnabled);
    connect(m_search, &QPushButton::clicked, this, &ErrorSearchWindow::runSearch);
}

void ErrorSearchWindow::setUpReport() {
    const Sci sci(m_report);
    UsePlainAccessibilityUnlessActive();
    // The report's texts are UTF-8.
    sci(B::SCI_SETCODEPAGE, B::SC_CP_UTF8);
    // Scintilla shows a lone byte of broken UTF-8 as a blob ("xD0"), and so looks up every
    // character that starts with such a byte among its special representations while it lays out
    // a line. The report's text is this program's own Russian, always whole UTF-8, so the lookups
    // for the Cyrillic lead bytes are dropped: a sixth of the work of wrapping a long report.
    for (const char* lead : {"\xD0", "\xD1"})
        sci(B::SCI_CLEARREPRESENTATION, reinterpret_cast<std::uintptr_t>(lead));
    sci(B::SCI_STYLESETBACK, B::STYLE_DEFAULT, winColor(244, 244, 244));
    sci(B::SCI_STYLECLEARALL);
    sci(B::SCI_USEPOPUP, 0);
    // 30 pixels at least, wider once a long report's line numbers need it.
    SetLineNumberMargin(m_report, kReportLineNumberWidth);
    connect(m_report, &B::SCN_MODIFIED, this, [this](int, int, const char*, int, int linesAdded) {
        if (linesAdded != 0)
            FitLineNumberMargin(m_report);
    });
    sci(B::SCI_STYLESETFORE, B::STYLE_LINENUMBER, winColor(135, 2, 120));
    sci(B::SCI_SETMARGINWIDTHN, 1, 0);
    sci(B::SCI_SETMARGINWIDTHN, 2, 0);
    sci(B::SCI_SETWRAPMODE, B::SC_WRAP_WORD);
    sci(B::SCI_SETWRAPVISUALFLAGS, B::SC_WRAPVISUALFLAG_END | B::SC_WRAPVISUALFLAG_START);
    sci(B::SCI_SETLAYOUTCACHE, B::SC_CACHE_PAGE);
    // Room for the words of a long report's lines (see the search host).
    sci(B::SCI_SETPOSITIONCACHE, 8192);
    // No horizontal scroll bar for lines that are not there.
    sci(B::SCI_SETSCROLLWIDTH, 1);
    sci(B::SCI_SETSCROLLWIDTHTRACKING, 1);
    // The right click is taken where the viewport receives it.
    m_report->viewport()->installEventFilter(this);
    connect(m_report, &B::SCN_DOUBLECLICK, this,
            [this](int, int line, int) { goToReportLine(line); });
}

void ErrorSearchWindow::buildOwnPopup() {
    auto textOf = [](int id) {
        const CommandSpec* command = FindCommand(id);
        return command ? qs(command->popupText) : QString();
    };
    m_popup.menu = new QMenu(this);
    m_popup.copy = m_popup.menu->addAction(textOf(MenuCommand::ReportCopy));
    m_popup.menu->addSeparator();
    QAction* selectAll = m_popup.menu->addAction(textOf(MenuCommand::ReportSelectAll));
    connect(m_popup.copy, &QAction::triggered, this, &ErrorSearchWindow::copyReport);
    connect(selectAll, &QAction::triggered, this, &ErrorSearchWindow::selectAllReport);
}

ErrorSearchWindow* ErrorSearchWindow::open(QWidget* owner, EditorSource currentEditor,
                                           Prompts& prompts, const Preferences& prefs,
                                           ReportPopup popup) {
    ErrorSearchWindow* window = openWindow();
    if (!window) {
        window = new ErrorSearchWindow(owner, std::move(currentEditor), prompts, prefs, popup);
        openWindow() = window;
    }
    BringUp(window);
    return window;
}

ErrorSearchWindow* ErrorSearchWindow::instance() {
    return openWindow();
}

ErrorSearchWindow::EditorSource ErrorSearchWindow::editorOf(const TabList& tabs) {
    return [&tabs]() -> QsciScintillaBase* {
        QsciScintillaBase* editor = tabs.CurrentEditor();
        return tabs.IsEditor(editor) ? editor : nullptr;
    };
}

ReportDocumentTabs ErrorSearchWindow::documentTabsOf(TabList& tabs) {
    auto indexOf = [&tabs](QsciScintillaBase* editor) {
        for (int i = 0; i < tabs.count(); ++i) {
            if (tabs.tab(i).editor == editor)
                return i;
        }
        return -1;
    };
    ReportDocumentTabs links;
    links.path = [&tabs, indexOf](QsciScintillaBase* editor) {
        const int index = indexOf(editor);
        return index < 0 ? std::string() : tabs.tab(index).path;
    };
    links.title = [&tabs, indexOf](QsciScintillaBase* editor) {
        const int index = indexOf(editor);
        return index < 0 ? std::string() : tabs.tabTitle(index);
    };
    links.show = [&tabs, indexOf](QsciScintillaBase* editor) {
        tabs.ShowTab(indexOf(editor));
    };
    return links;
}

QsciScintillaBase* ErrorSearchWindow::reportDocument() const {
    return m_reportDocument;
}

void ErrorSearchWindow::nameReportDocument(QsciScintillaBase* document) {
    m_reportDocument = document;
    const QString path = m_tabs.path ? qs(m_tabs.path(document)) : QString();
    QString name = QFileInfo(path).fileName();
    if (path.isEmpty() && m_tabs.title) {
        name = qs(m_tabs.title(document));
        if (name.endsWith(QLatin1Char(kModifiedMark)))
            name.chop(1);
    }
    const QFontMetrics metrics = m_documentName->fontMetrics();
    m_documentName->setText(
        metrics.elidedText(name, Qt::ElideMiddle, m_documentName->contentsRect().width()));
    m_documentName->setToolTip(path.isEmpty() ? name : path);
}

bool ErrorSearchWindow::goToReportLine(long reportLine) {
    const Sci report(m_report);
    if (reportLine < 0 || reportLine >= report(B::SCI_GETLINECOUNT))
        return false;
    const long length = report(B::SCI_LINELENGTH, reportLine);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    report.ptr(B::SCI_GETLINE, reportLine, text.data());
    text.resize(static_cast<std::size_t>(length));
    const std::optional<long> named = ReportNamedLine(text);
    QsciScintillaBase* document = m_reportDocument;
    if (!named || !document)
        return false;
    if (m_tabs.show)
        m_tabs.show(document);
    const Sci sci(document);
    // A line that is no longer there (the document has been edited) takes the caret to the end.
    sci(B::SCI_GOTOLINE, *named - 1);
    if (QWidget* owner = parentWidget())
        BringUp(owner);
    // The report stays in view above the main window for the next finding, whether or not the
    // window manager keeps a dialog above its owner.
    raise();
    document->setFocus(Qt::OtherFocusReason);
    return true;
}

void ErrorSearchWindow::copyReport() {
    Sci{m_report}(B::SCI_COPY);
}

void ErrorSearchWindow::selectAllReport() {
    Sci{m_report}(B::SCI_SELECTALL);
}

void ErrorSearchWindow::updateSearchEnabled() {
    m_search->setEnabled(m_lineByLine->isChecked() || m_missingLines->isChecked() ||
                         m_repeatedLines->isChecked());
}

void ErrorSearchWindow::runSearch() {
    if (m_running)
        return;
    SearchOptions options;
    options.lineByLine = m_lineByLine->isChecked();
    options.missingLines = m_missingLines->isChecked();
    options.repeatedLines = m_repeatedLines->isChecked();
    options.dataFormat = hexDataFormatFromSetting(m_prefs.HEX_DataFormat);

    m_running = true;
    emit runStarted();
    const Sci report(m_report);
    // Undoing a run's report piece by piece means nothing; the user's own edits stay undoable.
    report(B::SCI_SETUNDOCOLLECTION, 0);
    // The control announces each insertion to accessibility with its offset in characters,
    // counted from the start of the text every time: a report of millions of lines would take
    // minutes. The run's own changes are not announced (nor noticed here); the search host fits
    // the line-number margin itself.
    const long eventMask = report(B::SCI_GETMODEVENTMASK);
    report(B::SCI_SETMODEVENTMASK, 0);
    // Wrapped lines are laid out again, every one of them, whenever the line-number margin
    // widens, and the arriving ones in idle time between slices: a long report would be wrapped
    // several times over. It is shown unwrapped while it grows and wrapped once at the end.
    report(B::SCI_SETHSCROLLBAR, 0);
    report(B::SCI_SETWRAPMODE, B::SC_WRAP_NONE);
    {
        CancelPoll poll(m_cancel, m_pollSlice);
        const SearchControls controls{m_report, m_progress, m_currentAction, m_cancel, this};
        QsciScintillaBase* document = m_currentEditor ? m_currentEditor() : nullptr;
        // Without a document the run only warns and the earlier report stays, with its name.
        if (document)
            nameReportDocument(document);
        WindowSearchHost host(document, controls, m_prompts, poll);
        try {
            ErrorSearch::run(options, host);
            host.flush();
        } catch (const std::bad_alloc&) {
            // The checks add markers only; the document's text is untouched whatever failed.
            host.abandon();
            ShowOutOfMemory(m_prompts, this, std::string(AppText::kTitle));
        }
    }
    report(B::SCI_SETMODEVENTMASK, eventMask);
    FitLineNumberMargin(m_report);
    report(B::SCI_SETSCROLLWIDTH, 1);
    // A report too long to wrap without a wait stays unwrapped; its text is the same.
    const bool wrap = report(B::SCI_GETLINECOUNT) <= m_wrapLimit;
    report(B::SCI_SETWRAPMODE, wrap ? B::SC_WRAP_WORD : B::SC_WRAP_NONE);
    report(B::SCI_SETHSCROLLBAR, 1);
    report(B::SCI_SETUNDOCOLLECTION, 1);
    report(B::SCI_EMPTYUNDOBUFFER);
    m_running = false;
    emit runFinished();
}

void ErrorSearchWindow::showReportPopup(const QPoint& globalPos) {
    if (!m_popup.menu)
        return;
    const Sci sci(m_report);
    if (m_popup.copy)
        m_popup.copy->setEnabled(sci(B::SCI_GETANCHOR) != sci(B::SCI_GETCURRENTPOS));
    m_popup.menu->popup(globalPos);
}

bool ErrorSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_report->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton &&
            m_report->rect().contains(m_report->mapFromGlobal(mouse->globalPosition().toPoint())))
            showReportPopup(mouse->globalPosition().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

void ErrorSearchWindow::closeEvent(QCloseEvent* event) {
    // A run holds this window's controls; closing waits until it has ended.
    if (m_running) {
        event->ignore();
        return;
    }
    if (openWindow() == this)
        openWindow() = nullptr;
    event->accept();
}

} // namespace kalvo
