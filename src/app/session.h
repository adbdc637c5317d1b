// One run of the program: start-up in its fixed order, and the orderly exit.
#pragma once

#include "app/menueffects.h"
#include "docs/recentfiles.h"
#include "prefs/preferences.h"

#include <functional>
#include <memory>
#include <string>

namespace kalvo {

class MainWindow;
class Prompts;

class Session {
public:
    // settingsFile: where the settings are read at start and written at exit (may be empty:
    // defaults, nothing written).
    Session(Prompts& prompts, std::string settingsFile);
    ~Session();

    // Loads the settings, builds and shows the main window with its first tab and opens
    // commandLineFile when it names an existing file. False when the program has to end
    // (the box has been shown; nothing is saved).
    bool start(const std::string& commandLineFile);

    // The close request of the main window and the Exit command: settles every document and,
    // unless the user cancelled, saves the settings and closes the window. True when exited.
    bool requestExit();

    MainWindow* window() const { return m_window.get(); }
    Preferences& preferences() { return m_prefs; }
    RecentFilesList& recentFiles() { return m_recent; }
    bool exited() const { return m_exited; }

    // Called at the end of the exit path (the program then ends its event loop).
    std::function<void()> onExit;

private:
    void showError(std::string_view text);

    Prompts& m_prompts;
    std::string m_settingsFile;
    Preferences m_prefs;
    WindowGeometry m_storedGeometry;
    RecentFilesList m_recent;
    std::unique_ptr<MenuEffects> m_menuEffects;
    std::unique_ptr<MainWindow> m_window;
    bool m_exited = false;
};

} // namespace kalvo
