// The main window: builds the bars, the tab area and the command wiring, and hands close
// requests to its owner.
#pragma once

#include "prefs/preferences.h"

#include <QMainWindow>
#include <memory>

class QProgressBar;
class QToolBar;

namespace kalvo {

class CommandActions;
class CommandDispatcher;
class Documents;
class Prompts;
class ShortcutPriority;
class StatusFields;
class TabList;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window hidden at the (already corrected) geometry: menu bar, popup menus,
    // toolbar with its hidden progress bar, status bar and the empty tab strip, and wires the
    // commands that have an action. prefs must outlive the window.
    MainWindow(Preferences& prefs, const RecentFileSlots& recent, Prompts& prompts,
               const WindowGeometry& geometry);
    ~MainWindow() override;

    // Makes the table's shortcuts act before the focused control sees the keys.
    void registerShortcuts();

    // Outer top-left corner, inside size with the menu bar: what the settings keep.
    WindowGeometry liveGeometry() const;

    // After this, a close request closes the window instead of being handed on.
    void allowClose() { m_closeAllowed = true; }

    TabList& tabs() const { return *m_tabs; }
    Documents& documents() const { return *m_documents; }
    CommandActions& commands() const { return *m_commands; }
    CommandDispatcher& dispatcher() const { return *m_dispatcher; }
    StatusFields& status() const { return *m_status; }
    QToolBar* toolBar() const { return m_toolBar; }
    QProgressBar* progressBar() const { return m_progress; }

signals:
    // The window system or the Exit command asked to close; the owner settles the documents
    // and either calls allowClose() and close() or leaves the window open.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolBar();
    void wireCommands();

    Preferences& m_prefs;
    Prompts& m_prompts;
    bool m_closeAllowed = false;
    CommandActions* m_commands = nullptr;
    QToolBar* m_toolBar = nullptr;
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<StatusFields> m_status;
    TabList* m_tabs = nullptr;
    std::unique_ptr<Documents> m_documents;
    std::unique_ptr<CommandDispatcher> m_dispatcher;
    ShortcutPriority* m_shortcutPriority = nullptr;
};

} // namespace kalvo
