// One run of the program: start-up in its fixed order, and the orderly exit.
#pragma once

#include "commands/menueffects.h"
#include "desktop/core/instance.h"
#include "docs/core/recentfiles.h"
#include "prefs/preferences.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kalvo {

class MainWindow;
class MenuStyleKit;
class Prompts;
class RecoveryKeeper;

class Session {
public:
    // settingsFile: where the settings are read at start and written at exit (may be empty:
    // defaults, nothing written).
    Session(Prompts& prompts, std::string settingsFile);
    ~Session();

    // The instance lock and the hand-off file; unset (empty), every start is a first one and
    // no hand-off is received.
    void setInstanceFiles(std::string lockFile, std::string handoffFile);

    // Where the recovery files of unsaved documents are kept; unset (empty), none are kept and
    // none are offered at start.
    void setRecoveryFolder(std::string folder) { m_recoveryFolder = std::move(folder); }
    // Where the PIC device choices are kept; unset (empty), nothing is kept.
    void setChipSettingsFile(std::string file) { m_chipSettingsFile = std::move(file); }

    // Loads the settings; with RunOnly on while another instance runs, hands the files over to
    // it and returns false at once. Otherwise builds and shows the main window with its first
    // tab and opens each of commandLineFiles that names an existing file, in order. False when
    // the program has to end (a box has been shown, or the files were handed over; nothing is
    // saved either way).
    bool start(const std::vector<std::string>& commandLineFiles);

    // The close request of the main window and the Exit command: settles every document and,
    // unless the user cancelled, saves the settings and closes the window. True when exited.
    bool requestExit();

    MainWindow* window() const { return m_window.get(); }
    MenuStyleKit& menuStyleKit() { return *m_kit; }
    Preferences& preferences() { return m_prefs; }
    RecentFilesList& recentFiles() { return m_recent; }
    bool exited() const { return m_exited; }
    // True when start handed the files over to the running instance.
    bool handedOver() const { return m_handedOver; }
    // Null without a recovery folder.
    RecoveryKeeper* recovery() const { return m_recovery.get(); }
    // True when start found an instance running but could not write the hand-off file.
    bool handOffFailed() const { return m_handOffFailed; }
    const std::string& handoffFile() const { return m_handoffFile; }

    // Called at the end of the exit path (the program then ends its event loop).
    std::function<void()> onExit;

private:
    void showError(std::string_view text);

    Prompts& m_prompts;
    std::string m_settingsFile;
    Preferences m_prefs;
    WindowGeometry m_storedGeometry;
    RecentFilesList m_recent;
    std::string m_lockFile;
    std::string m_handoffFile;
    std::unique_ptr<InstanceLock> m_instance;
    std::unique_ptr<MenuStyleKit> m_kit;
    std::unique_ptr<MenuEffects> m_menuEffects;
    std::unique_ptr<MainWindow> m_window;
    std::string m_recoveryFolder;
    std::string m_chipSettingsFile;
    // Watches the window's editors: goes before the window.
    std::unique_ptr<RecoveryKeeper> m_recovery;
    bool m_exited = false;
    bool m_handedOver = false;
    bool m_handOffFailed = false;
};

} // namespace kalvo
