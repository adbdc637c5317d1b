// The main window: builds the bars, the tab area and the command wiring, and hands close
// requests to its owner.
#pragma once

#include "commands/applymenustyle.h"
#include "commands/repaircommands.h"
#include "prefs/preferences.h"

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

class QProgressBar;
class QToolBar;

namespace kalvo {

class CaretPlaceField;
class ChipKeeper;
class CommandActions;
class CommandDispatcher;
class Documents;
class EditorInput;
class FindBar;
class LiveState;
class MemoryMapPanel;
class MenuStyleKit;
class Prompts;
class RecentFilesList;
class ShortcutPriority;
class StatusFields;
class TabList;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window hidden at the (already corrected) geometry: menu bar, popup menus,
    // toolbar with its hidden progress bar, status bar and the empty tab strip, and wires the
    // commands that have an action. prefs and recent must outlive the window.
    // kit: draws the menus in the chosen style; null leaves them to the platform.
    MainWindow(Preferences& prefs, RecentFilesList& recent, Prompts& prompts,
               const WindowGeometry& geometry, MenuStyleKit* kit = nullptr);
    ~MainWindow() override;

    // Makes the table's shortcuts act before the focused control sees the keys.
    void registerShortcuts();

    // Outer top-left corner, inside size with the menu bar: what the settings keep.
    WindowGeometry liveGeometry() const;

    // The settings file the preferences window exports, imports over and resets.
    void setSettingsFile(std::string path) { m_settingsFile = std::move(path); }
    // Reads what is kept about PIC devices (empty: nothing is kept) and shows the memory-map
    // panel when it was shown last time.
    void loadChipSettings(const std::string& file);

    // After this, a close request closes the window instead of being handed on.
    void allowClose() { m_closeAllowed = true; }
    // Active, in front of other windows, and restored when minimised.
    void bringToFront();

    TabList& tabs() const { return *m_tabs; }
    Documents& documents() const { return *m_documents; }
    CommandActions& commands() const { return *m_commands; }
    CommandDispatcher& dispatcher() const { return *m_dispatcher; }
    StatusFields& status() const { return *m_status; }
    CaretPlaceField& caretPlace() const { return *m_place; }
    LiveState& liveState() const { return *m_live; }
    RecentFilesList& recentFiles() const { return m_recent; }
    QToolBar* toolBar() const { return m_toolBar; }
    QProgressBar* progressBar() const { return m_progress; }
    FindBar& findBar() const { return *m_findBar; }
    ChipKeeper& chipKeeper() const { return *m_chip; }
    MemoryMapPanel& memoryMap() const { return *m_memoryMap; }

    // Shows the recent-files slots in items 30 to 39 (after a reload of the settings, too).
    void RelabelRecentFiles();
    // Draws the menus as StyleMenu and IconMemu of the settings say: at start, and after the
    // preferences window changed either.
    void ApplyMenuStyle();
    // The menus the kit may draw.
    StyledMenus styledMenus() const;
    MenuStyleKit* menuStyleKit() const { return m_kit; }
    // Opens the openable ones (extension hex or txt) in the order given.
    void openDroppedFiles(const std::vector<std::string>& names);
    // Popup menu 1 at a screen position.
    void showEditorPopup(const QPoint& globalPos);

signals:
    // The window system or the Exit command asked to close; the owner settles the documents
    // and either calls allowClose() and close() or leaves the window open.
    void closeRequested();
    // Command 17 changed HEX_HideError; an open preferences window shows the new value.
    void hideErrorsChanged(bool hide);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildToolBar();
    void wireCommands();
    // The memory box of an editing command that could not get the memory it needed.
    void showOutOfMemory();
    void toggleHideErrors();
    void openErrorSearch();
    void openPreferences();
    void openRecentFile(int slot);
    // Wires the find bar, the go-to boxes and the tab keys.
    void wireNavigation();
    // The tab step places on from the current one, wrapping round.
    void stepTab(int step);
    // The file of an editor's tab; empty for a new document.
    std::string pathOf(QsciScintillaBase* editor) const;

    Preferences& m_prefs;
    RecentFilesList& m_recent;
    Prompts& m_prompts;
    MenuStyleKit* m_kit;
    // The line the repair items of the open (or last) popup menu 1 speak of.
    RepairTarget m_repairTarget;
    std::string m_settingsFile;
    bool m_closeAllowed = false;
    CommandActions* m_commands = nullptr;
    QToolBar* m_toolBar = nullptr;
    QProgressBar* m_progress = nullptr;
    std::unique_ptr<StatusFields> m_status;
    std::unique_ptr<CaretPlaceField> m_place;
    TabList* m_tabs = nullptr;
    std::unique_ptr<Documents> m_documents;
    std::unique_ptr<CommandDispatcher> m_dispatcher;
    ShortcutPriority* m_shortcutPriority = nullptr;
    LiveState* m_live = nullptr;
    EditorInput* m_input = nullptr;
    FindBar* m_findBar = nullptr;
    std::unique_ptr<ChipKeeper> m_chip;
    MemoryMapPanel* m_memoryMap = nullptr;
};

} // namespace kalvo
