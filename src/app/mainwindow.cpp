// The main window: builds the bars, the tab area and the command wiring, and hands close
// requests to its owner.
#include "app/mainwindow.h"

#include "app/aboutwindow.h"
#include "app/caretplacefield.h"
#include "app/kalvoapplication.h"
#include "app/livestate.h"
#include "chip/chipkeeper.h"
#include "chip/configplace.h"
#include "chip/devicechooser.h"
#include "chip/formathintbar.h"
#include "chip/memorymappanel.h"
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/livetexts.h"
#include "commands/core/menucommand.h"
#include "commands/editcommands.h"
#include "commands/editorinput.h"
#include "commands/menustylekit.h"
#include "commands/recordcommands.h"
#include "commands/repaircommands.h"
#include "commands/shortcutpriority.h"
#include "compare/comparepanel.h"
#include "docs/core/recentfiles.h"
#include "docs/documents.h"
#include "docs/tablist.h"
#include "editor/documentaddresses.h"
#include "editor/hexnotify.h"
#include "files/docpaths.h"
#include "files/doctexts.h"
#include "find/findbar.h"
#include "find/gotocommands.h"
#include "prefswindow/preferenceswindow.h"
#include "search/errorsearchwindow.h"
#include "ui/pictures.h"
#include "ui/statusfields.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <Qsci/qsciscintillabase.h>

namespace kalvo {

namespace {

// The progress bar's slot at the end of the toolbar and its place inside that slot.
constexpr QRect kProgressGeometry(2, 4, 98, 16);
constexpr QSize kProgressSlot(102, 24);

} // namespace

MainWindow::MainWindow(Preferences& prefs, RecentFilesList& recent, Prompts& prompts,
                       const WindowGeometry& geometry, MenuStyleKit* kit)
    : m_prefs(prefs), m_recent(recent), m_prompts(prompts), m_kit(kit) {
    setWindowTitle(
        QString::fromUtf8(AppText::kTitle.data(), static_cast<qsizetype>(AppText::kTitle.size())));
    move(geometry.X, geometry.Y);
    resize(geometry.W, geometry.H); // the inside of a QMainWindow holds its menu bar

    m_commands = new CommandActions(this, recent.entries());
    m_commands->fillMenuBar(menuBar());
    m_commands->menuAction(MenuCommand::HideErrors)->setChecked(prefs.HEX_HideError == 1);
    PrepareRepairItems(*m_commands, nullptr, -1, HexDataFormat::Words3FFF, nullptr);
    buildToolBar();
    m_status = std::make_unique<StatusFields>(statusBar());
    m_place = std::make_unique<CaretPlaceField>(statusBar(), m_prefs);

    m_tabs = new TabList(m_prefs, this);
    setCentralWidget(m_tabs->widget());
    m_findBar = new FindBar(m_tabs->widget());
    m_tabs->addBelowStrip(m_findBar);
    m_tabs->onStatusPath = [this](const std::string& path) {
        m_status->setField(StatusField::Path, QString::fromStdString(path));
    };
    m_live = new LiveState(this, *m_tabs, *m_status, *m_commands);
    m_live->setCaretPlaceField(m_place.get());
    auto* formatHint = new FormatHintBar(m_prefs, m_tabs->widget());
    m_tabs->addBelowStrip(formatHint);
    m_chip = std::make_unique<ChipKeeper>(m_prompts, this);
    auto* memoryMap = m_memoryMap = new MemoryMapPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, memoryMap);
    memoryMap->hide();
    connect(memoryMap->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
        m_commands->menuAction(MenuCommand::MemoryMap)->setChecked(shown);
        // The panel is hidden with the window at exit; that is not the user hiding it.
        if (!m_closeAllowed)
            m_chip->setMapShown(shown);
    });
    memoryMap->onChoose = [this](QsciScintillaBase* editor) {
        if (ChooseDocumentDevice(m_prompts, this, editor, pathOf(editor), *m_chip))
            m_live->refresh(true);
    };
    // Settings learnt from gpasm for a document's device: what shows them follows at once.
    connect(new ConfigLearner(this), &ConfigLearner::learnt, this, [this] { m_live->refresh(true); });
    m_live->onRefresh = [this, formatHint, memoryMap](QsciScintillaBase* editor) {
        if (editor)
            MatchDeviceToFile(editor, pathOf(editor), *m_chip);
        formatHint->update(editor);
        memoryMap->update(editor);
    };
    formatHint->onSwitch = [this] {
        for (const EditorTab& tab : m_tabs->tabs())
            if (m_tabs->IsEditor(tab.editor))
                RemarkHexEditor(tab.editor, m_prefs, m_progress);
        m_live->refresh(true);
    };
    m_input = new EditorInput(m_prefs, this);
    m_input->onContextMenu = [this](const QPoint& at) {
        showEditorPopup(at);
    };
    m_input->onFilesDropped = [this](const std::vector<std::string>& files) {
        openDroppedFiles(files);
    };
    m_input->onNoRoom = [this] {
        showOutOfMemory();
    };
    // Whatever else runs out of memory in the middle of an event is refused the same way.
    KalvoApplication::setOutOfMemoryHandler([this] { showOutOfMemory(); });
    m_tabs->onEditorCreated = [this](QsciScintillaBase* editor) {
        AttachHexEditor(editor, m_prefs, m_progress);
        DocumentAddresses::attach(editor);
        m_live->attachEditor(editor);
        m_input->attach(editor);
    };
    setAcceptDrops(true);

    m_documents = std::make_unique<Documents>(*m_tabs, m_prompts, this);
    m_documents->addRecentFile = [this](const std::string& path) {
        m_recent.AddRecentFile(path);
        RelabelRecentFiles();
    };
    m_documents->openDialogDirectory = [this] {
        return DirectoryOf(m_recent.slot(1));
    };

    m_dispatcher = std::make_unique<CommandDispatcher>(m_prompts, this);
    connect(m_commands, &CommandActions::triggered, this,
            [this](int id) { m_dispatcher->dispatch(id); });
    wireCommands();
}

MainWindow::~MainWindow() {
    KalvoApplication::setOutOfMemoryHandler(nullptr);
    // The editors die below, and losing the focus on the way must not reach them half-gone.
    delete m_live;
    m_live = nullptr;
    // The panel outlives the keeper of its shown state.
    disconnect(m_memoryMap->toggleViewAction(), nullptr, this, nullptr);
}

void MainWindow::buildToolBar() {
    m_toolBar = addToolBar(QString());
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu); // no toolbar-hiding menu on right clicks

    auto* slot = new QWidget(m_toolBar);
    slot->setFixedSize(kProgressSlot);
    m_progress = new QProgressBar(slot);
    m_progress->setGeometry(kProgressGeometry);
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_commands->fillToolBar(m_toolBar, slot);
}

void MainWindow::bringToFront() {
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showOutOfMemory() {
    ShowOutOfMemory(m_prompts, this, std::string(AppText::kTitle));
}

void MainWindow::wireCommands() {
    CommandDispatcher& d = *m_dispatcher;
    d.wire(MenuCommand::New, [this] { m_tabs->NewTab(std::string(doctext::kNewDocumentTitle)); });
    d.wire(MenuCommand::Open, [this] { m_documents->OpenFileDialog(); });
    d.wire(MenuCommand::Save, [this] { m_documents->SaveDocument(); });
    d.wire(MenuCommand::SaveAs, [this] { m_documents->SaveDocumentAs(); });
    d.wire(MenuCommand::CloseTab, [this] { m_documents->CloseTab(m_tabs->currentIndex()); });
    d.wire(MenuCommand::Exit, [this] { close(); });
    d.wire(MenuCommand::MemoryMap, [this] { m_memoryMap->toggleViewAction()->trigger(); });
    for (const bool forward : {true, false})
        d.wire(forward ? MenuCommand::NextBlock : MenuCommand::PreviousBlock, [this, forward] {
            if (!m_memoryMap->goToBlock(forward))
                m_prompts.beep(BeepKind::Warning);
        });
    for (int id : {MenuCommand::Undo, MenuCommand::Redo, MenuCommand::Cut, MenuCommand::Copy,
                   MenuCommand::Paste, MenuCommand::SelectAll}) {
        d.wire(id, [this, id] {
            // Typing in the find bar, the keys edit what is typed there.
            if (m_findBar->runEditCommand(id))
                return;
            QsciScintillaBase* editor = m_tabs->CurrentEditor();
            if (m_tabs->IsEditor(editor) && !RunEditCommand(editor, id))
                showOutOfMemory();
        });
    }
    d.wire(MenuCommand::HideErrors, [this] { toggleHideErrors(); });
    d.wire(MenuCommand::ContextMenu, [this] { showEditorPopup(QCursor::pos()); });
    for (int id = MenuCommand::RecentFirst; id <= MenuCommand::RecentLast; ++id) {
        d.wire(id, [this, id] { openRecentFile(id - MenuCommand::RecentFirst + 1); });
    }
    d.wire(MenuCommand::ErrorSearch, [this] { openErrorSearch(); });
    for (int id : {MenuCommand::FixChecksum, MenuCommand::FixByteCount, MenuCommand::NextError,
                   MenuCommand::PreviousError}) {
        d.wire(id, [this, id] {
            QsciScintillaBase* editor = m_tabs->CurrentEditor();
            if (m_tabs->IsEditor(editor))
                RunRepairCommand(id, editor, m_repairTarget,
                                 hexDataFormatFromSetting(m_prefs.HEX_DataFormat));
        });
    }
    d.wire(MenuCommand::FixAllChecksums, [this] {
        QsciScintillaBase* editor = m_tabs->CurrentEditor();
        if (m_tabs->IsEditor(editor))
            RunFixAllChecksums(m_prompts, this, editor,
                               hexDataFormatFromSetting(m_prefs.HEX_DataFormat));
    });
    d.wire(MenuCommand::Normalise, [this] {
        QsciScintillaBase* editor = m_tabs->CurrentEditor();
        if (m_tabs->IsEditor(editor))
            RunNormalise(m_prompts, this, editor);
    });
    d.wire(MenuCommand::Preferences, [this] { openPreferences(); });
    d.wire(MenuCommand::About, [this] {
        if (AboutWindow* window = AboutWindow::open(this, AboutDetails::configured()))
            m_live->addProgramWindow(window);
    });
    d.wire(MenuCommand::ReportCopy, [] {
        if (ErrorSearchWindow* window = ErrorSearchWindow::instance())
            window->copyReport();
    });
    d.wire(MenuCommand::ReportSelectAll, [] {
        if (ErrorSearchWindow* window = ErrorSearchWindow::instance())
            window->selectAllReport();
    });
    wireNavigation();
    AttachComparePanel(this, *m_tabs, *m_documents, m_prompts, m_prefs, *m_dispatcher);
}

void MainWindow::wireNavigation() {
    CommandDispatcher& d = *m_dispatcher;
    m_findBar->setEditor(m_tabs->CurrentEditor());
    connect(m_tabs, &TabList::currentTabChanged, this, [this] {
        QsciScintillaBase* editor = m_tabs->CurrentEditor();
        m_findBar->setEditor(m_tabs->IsEditor(editor) ? editor : nullptr);
    });
    d.wire(MenuCommand::Find, [this] { m_findBar->open(false); });
    d.wire(MenuCommand::Replace, [this] { m_findBar->open(true); });
    d.wire(MenuCommand::FindNext, [this] { m_findBar->findNext(true); });
    d.wire(MenuCommand::FindPrevious, [this] { m_findBar->findNext(false); });
    d.wire(MenuCommand::GoToLine, [this] {
        QsciScintillaBase* editor = m_tabs->CurrentEditor();
        if (m_tabs->IsEditor(editor))
            AskGoToLine(m_prompts, this, editor);
    });
    d.wire(MenuCommand::GoToAddress, [this] {
        QsciScintillaBase* editor = m_tabs->CurrentEditor();
        if (m_tabs->IsEditor(editor))
            AskGoToAddress(m_prompts, this, editor,
                           hexDataFormatFromSetting(m_prefs.HEX_DataFormat));
    });
    d.wire(MenuCommand::NextTab, [this] { stepTab(1); });
    d.wire(MenuCommand::NextTabPage, [this] { stepTab(1); });
    d.wire(MenuCommand::PreviousTab, [this] { stepTab(-1); });
    d.wire(MenuCommand::PreviousTabPage, [this] { stepTab(-1); });
    // The keys of command 4: the same close, with its question about a modified document.
    d.wire(MenuCommand::CloseTabKey, [this] { m_dispatcher->dispatch(MenuCommand::CloseTab); });
    d.wire(MenuCommand::CloseTabF4, [this] { m_dispatcher->dispatch(MenuCommand::CloseTab); });
    connect(m_tabs, &TabList::closeClicked, this,
            [this](int index) { m_documents->CloseTab(index); });
}

void MainWindow::stepTab(int step) {
    const int count = m_tabs->count();
    if (count < 2)
        return;
    const int next = ((m_tabs->currentIndex() + step) % count + count) % count;
    m_tabs->ShowTab(next);
}

void MainWindow::openErrorSearch() {
    const ReportPopup popup{m_commands->reportPopup(),
                            m_commands->menuAction(MenuCommand::ReportCopy)};
    ErrorSearchWindow* window = ErrorSearchWindow::open(this, ErrorSearchWindow::editorOf(*m_tabs),
                                                        m_prompts, m_prefs, popup);
    if (window) {
        window->setDocumentTabs(ErrorSearchWindow::documentTabsOf(*m_tabs));
        m_live->addProgramWindow(window);
    }
}

void MainWindow::loadChipSettings(const std::string& file) {
    m_chip->load(file);
    m_memoryMap->setVisible(m_chip->settings().mapShown);
}

std::string MainWindow::pathOf(QsciScintillaBase* editor) const {
    for (const EditorTab& tab : m_tabs->tabs())
        if (tab.editor == editor)
            return tab.path;
    return {};
}

void MainWindow::openPreferences() {
    PreferencesHost host;
    host.prefs = &m_prefs;
    host.recent = &m_recent.entries();
    host.settingsFile = m_settingsFile;
    host.prompts = &m_prompts;
    host.editors = [this] {
        std::vector<QsciScintillaBase*> editors;
        for (const EditorTab& tab : m_tabs->tabs()) {
            if (m_tabs->IsEditor(tab.editor))
                editors.push_back(tab.editor);
        }
        return editors;
    };
    host.applyMenuStyle = [this] {
        ApplyMenuStyle();
    };
    host.remarkDocuments = [this] {
        for (const EditorTab& tab : m_tabs->tabs()) {
            if (m_tabs->IsEditor(tab.editor))
                RemarkHexEditor(tab.editor, m_prefs, m_progress);
        }
    };
    host.relabelRecentFiles = [this] {
        RelabelRecentFiles();
    };
    host.setHideErrorsMark = [this](bool on) {
        m_commands->menuAction(MenuCommand::HideErrors)->setChecked(on);
    };
    host.deviceDataFolder = [this] {
        return m_chip->settings().dataFolder;
    };
    host.setDeviceDataFolder = [this](const std::string& folder) {
        m_chip->setDataFolder(folder);
        m_live->refresh(true);
    };
    PreferencesWindow* window = PreferencesWindow::open(this, std::move(host));
    connect(this, &MainWindow::hideErrorsChanged, window, &PreferencesWindow::showHideErrors,
            Qt::UniqueConnection);
    m_live->addProgramWindow(window);
}

void MainWindow::toggleHideErrors() {
    QAction* item = m_commands->menuAction(MenuCommand::HideErrors);
    const bool hide = !item->isChecked();
    m_prefs.HEX_HideError = hide ? 1 : 0;
    item->setChecked(hide);
    emit hideErrorsChanged(hide);
}

void MainWindow::openRecentFile(int slot) {
    // A copy: opening the file reorders the slots.
    const std::string path = m_recent.slot(slot);
    if (!path.empty())
        m_documents->OpenDocument(path);
}

void MainWindow::RelabelRecentFiles() {
    m_commands->relabelRecentFiles(m_recent.entries());
    if (!m_kit)
        return;
    for (int id = MenuCommand::RecentFirst; id <= MenuCommand::RecentLast; ++id) {
        m_kit->RefreshMenuItem(menuBar(), id);
        m_kit->RefreshMenuItem(m_commands->recentPopup(), id);
    }
}

StyledMenus MainWindow::styledMenus() const {
    StyledMenus menus;
    menus.window = const_cast<MainWindow*>(this);
    menus.menuBar = menuBar();
    menus.editorPopup = m_commands->editorPopup();
    menus.recentPopup = m_commands->recentPopup();
    menus.reportPopup = m_commands->reportPopup();
    return menus;
}

void MainWindow::ApplyMenuStyle() {
    if (m_kit)
        kalvo::ApplyMenuStyle(*m_kit, styledMenus(), m_prefs, &CommandPicture);
}

void MainWindow::openDroppedFiles(const std::vector<std::string>& names) {
    for (const std::string& path : DroppedFilesToOpen(names))
        m_documents->OpenDocument(path);
}

void MainWindow::showEditorPopup(const QPoint& globalPos) {
    QsciScintillaBase* editor = m_tabs->CurrentEditor();
    if (!m_tabs->IsEditor(editor))
        editor = nullptr;
    m_repairTarget = PrepareRepairItems(*m_commands, editor, PopupLine(editor, globalPos),
                                        hexDataFormatFromSetting(m_prefs.HEX_DataFormat), m_kit);
    // Not exec(): the loop keeps running while the menu is open, as for every other popup.
    m_commands->editorPopup()->popup(globalPos);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!LocalFilesOf(event->mimeData()).empty())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!LocalFilesOf(event->mimeData()).empty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> files = LocalFilesOf(event->mimeData());
    if (files.empty())
        return;
    event->acceptProposedAction();
    openDroppedFiles(files);
}

void MainWindow::registerShortcuts() {
    m_commands->registerShortcuts();
    if (!m_shortcutPriority) {
        m_shortcutPriority = new ShortcutPriority(this, m_commands->shortcuts());
    }
}

WindowGeometry MainWindow::liveGeometry() const {
    const QPoint outer = pos();
    return {outer.x(), outer.y(), width(), height()};
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The owner settles the documents while the signal runs and may allow the close then.
    if (!m_closeAllowed) {
        emit closeRequested();
    }
    if (m_closeAllowed) {
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace kalvo
