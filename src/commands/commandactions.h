// Builds the menu bar, popup menus, toolbar and shortcuts from the one command table.
#pragma once

#include "prefs/preferences.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QToolButton;
class QWidget;

namespace kalvo {

// Menu items share one action per command between the menu bar and the popup menus (their
// enabled state always agrees); toolbar buttons and shortcuts have actions of their own, so the
// toolbar's Cut, Copy and Paste stay enabled while the menu items are greyed, and a shortcut
// fires whatever the state of its menu item.
class CommandActions : public QObject {
    Q_OBJECT

public:
    // window: parent of the menus and owner of the shortcuts (active while it is the active
    // window). Menu items carry no picture of their own: the menu-style kit draws them.
    CommandActions(QWidget* window, const RecentFileSlots& recent);

    void fillMenuBar(QMenuBar* bar);
    // Adds the buttons, and placeholder at the end for the progress bar slot.
    void fillToolBar(QToolBar* bar, QWidget* placeholder);

    // Binds the shortcuts to the window; they act while it is the active window.
    void registerShortcuts();

    // Items 30 to 39 in the File submenu and popup menu 2 (one action each) show the slots
    // with the relabelling gap.
    void relabelRecentFiles(const RecentFileSlots& recent);

    QAction* menuAction(int id) const;
    QAction* toolbarAction(int id) const;
    QAction* shortcutAction(int id) const;
    QMenu* editorPopup() const { return m_editorPopup; } // popup menu 1
    QMenu* recentPopup() const { return m_recentPopup; } // popup menu 2
    QMenu* reportPopup() const { return m_reportPopup; } // popup menu 3
    QMenu* recentSubmenu() const { return m_recentSubmenu; }
    QToolButton* dropDownButton() const { return m_dropDownButton; }
    // Every key sequence registered as a shortcut.
    QList<QKeySequence> shortcuts() const;

signals:
    void triggered(int id);

private:
    QAction* makeAction(int id, const QString& text, bool withIcon);
    QMenu* buildPopup(const std::vector<int>& items);
    void fillMenu(QMenu* menu, const std::vector<int>& items);

    QWidget* m_window;
    std::map<int, QAction*> m_menu;
    std::map<int, QAction*> m_toolbar;
    std::map<int, QAction*> m_shortcut;
    QMenu* m_recentSubmenu = nullptr;
    QMenu* m_editorPopup = nullptr;
    QMenu* m_recentPopup = nullptr;
    QMenu* m_reportPopup = nullptr;
    QToolButton* m_dropDownButton = nullptr;
};

} // namespace kalvo
