// One run of the program: start-up in its fixed order, and the orderly exit.
#include "app/session.h"

#include "app/livestate.h"
#include "app/mainwindow.h"
#include "chip/chipkeeper.h"
#include "commands/core/menucommand.h"
#include "commands/core/menuheadercaption.h"
#include "commands/menustylekit.h"
#include "desktop/handoffreceiver.h"
#include "docs/documents.h"
#include "docs/recoverykeeper.h"
#include "docs/tablist.h"
#include "files/docpaths.h"
#include "files/doctexts.h"
#include "ui/pictures.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace kalvo {

Session::Session(Prompts& prompts, std::string settingsFile)
    : m_prompts(prompts), m_settingsFile(std::move(settingsFile)),
      m_kit(std::make_unique<MenuStyleKit>()) {}

Session::~Session() {
    // A run that ends without the exit path (a failed start, a test) still gives the
    // application its menu effects back.
    if (m_menuEffects && !m_exited) {
        m_menuEffects->restore();
    }
    // The recovery files stay as they are unless the exit settled them: the keeper goes
    // before the window, whose editors would otherwise take their files with them.
    m_recovery.reset();
    // The window and its menus go before the kit that draws them.
    m_window.reset();
}

void Session::showError(std::string_view text) {
    MessageRequest box;
    box.title = std::string(AppText::kTitle);
    box.text = std::string(text);
    box.icon = PromptIcon::Error;
    m_prompts.message(box);
}

void Session::setInstanceFiles(std::string lockFile, std::string handoffFile) {
    m_lockFile = std::move(lockFile);
    m_handoffFile = std::move(handoffFile);
}

bool Session::start(const std::vector<std::string>& commandLineFiles) {
    LoadPreferences(m_settingsFile, m_prefs, m_storedGeometry, m_recent.entries());

    if (m_prefs.RunOnly == 1 && !m_lockFile.empty()) {
        m_instance = std::make_unique<InstanceLock>(m_lockFile);
        if (m_instance->state() == InstanceLock::State::Taken) {
            // Nothing is shown and nothing saved; a hand-off that cannot be written is told on
            // standard error and by the exit status (RunKalvo), as no window is there for it.
            m_handedOver = HandOff(m_handoffFile, HandOffRequests(commandLineFiles));
            m_handOffFailed = !m_handedOver;
            m_instance.reset();
            return false;
        }
    }

    if (!LoadPictures()) {
        showError(AppText::kStartupFailed);
        return false;
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize screen = primary->size();
    const QRect room = primary->availableGeometry();
    // Sizes in the screen's logical pixels, as the window's own; the frame is not known before
    // the window is shown: a title bar and thin borders are assumed.
    const int frameSide = 2;
    const int frameTop = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) + frameSide;
    const WindowGeometry geometry =
        FitWindowToScreen(CorrectWindowGeometry(m_storedGeometry, screen.width(), screen.height()),
                          {room.x(), room.y(), room.width(), room.height()}, frameTop, frameSide);
    m_menuEffects = std::make_unique<MenuEffects>();

    m_window = std::make_unique<MainWindow>(m_prefs, m_recent, m_prompts, geometry, m_kit.get());
    m_window->setSettingsFile(m_settingsFile);
    m_window->loadChipSettings(m_chipSettingsFile);
    m_menuEffects->switchOff();
    Documents& docs = m_window->documents();
    QObject::connect(m_window.get(), &MainWindow::closeRequested, [this] { requestExit(); });

    if (!m_window->tabs().NewTab(std::string(doctext::kNewDocumentTitle))) {
        showError(AppText::kStartupFailed);
        m_menuEffects->restore();
        m_window.reset();
        return false;
    }
    m_window->registerShortcuts();
    m_window->ApplyMenuStyle();
    m_kit->SetMenuHeaderCallback([menus = m_window->styledMenus()](QMenu* menu, std::uint8_t kind) {
        const int number = menu == menus.editorPopup   ? kEditorPopupMenu
                           : menu == menus.recentPopup ? kRecentFilesPopupMenu
                           : menu == menus.reportPopup ? kReportPopupMenu
                                                       : 0;
        return MenuHeaderCaption(number, kind);
    });
    m_window->show();
    m_window->chipKeeper().explainLoad();
    if (!m_recoveryFolder.empty()) {
        m_recovery = std::make_unique<RecoveryKeeper>(m_window->tabs(), m_prompts, m_window.get(),
                                                      m_recoveryFolder);
        m_recovery->offerLeftovers(docs);
    }

    for (const std::string& commandLineFile : commandLineFiles) {
        if (commandLineFile.empty())
            continue;
        const QFileInfo file(QFile::decodeName(commandLineFile.c_str()));
        // A folder or a missing path is ignored without a message.
        if (file.exists() && !file.isDir()) {
            docs.OpenDocument(QFile::encodeName(file.absoluteFilePath()).toStdString());
        }
    }
    if (!m_handoffFile.empty()) {
        auto* receiver = new HandoffReceiver(m_window.get(), m_prefs, m_handoffFile);
        receiver->openFile = [&docs](const std::string& path) {
            docs.OpenDocument(path);
        };
        receiver->bringToFront = [window = m_window.get()] {
            window->bringToFront();
        };
    }
    // Everything the window shows about the editor, the four command states unconditionally.
    m_window->liveState().refresh(true);
    return true;
}

bool Session::requestExit() {
    if (m_exited || !m_window) {
        return m_exited;
    }
    if (m_window->documents().CloseAllTabs() != kCloseDone) {
        return false;
    }
    if (m_recovery) {
        m_recovery->finish();
    }
    SavePreferences(m_settingsFile, m_prefs, m_window->liveGeometry(), m_recent.entries());
    m_menuEffects->restore();
    m_exited = true;
    m_window->allowClose();
    m_window->close();
    if (onExit) {
        onExit();
    }
    return true;
}

} // namespace kalvo
