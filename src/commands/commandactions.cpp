// Builds the menu bar, popup menus, toolbar and shortcuts from the one command table.
#include "commands/commandactions.h"

#include "commands/core/menucommand.h"
#include "commands/menustylekit.h"
#include "docs/core/recentfiles.h"
#include "ui/pictures.h"
#include "ui/qtext.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace kalvo {

namespace {

// A menu shows "&" as a mnemonic mark; a path shows every character it has.
QString recentItemText(int slot, const std::string& path, RecentLabelGap gap) {
    // Each "&" is doubled so Qt shows it literally: a label containing "a&b" becomes "a&&b" and
    // displays as "a&b" instead of underlining b.
    return qs(RecentFileLabel(slot, path, gap)).replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

CommandActions::CommandActions(QWidget* window, const RecentFileSlots& recent)
    : QObject(window), m_window(window) {
    // Each command gets up to three independent actions, keyed by id in separate maps: a menu
    // action when it has menu or popup text (menu text preferred), a toolbar action when it has a
    // tooltip, and a shortcut action when it has a key.
    for (const CommandSpec& c : CommandTable()) {
        const std::string_view text = c.menuText.empty() ? c.popupText : c.menuText;
        if (!text.empty()) {
            QAction* a = makeAction(c.id, qs(text), false);
            a->setCheckable(c.checkable);
            m_menu[c.id] = a;
        }
        if (!c.tooltip.empty()) {
            QAction* a = makeAction(c.id, qs(c.tooltip), true);
            a->setToolTip(qs(c.tooltip));
            m_toolbar[c.id] = a;
        }
        if (!c.shortcut.empty()) {
            QAction* a = makeAction(c.id, QString(), false);
            // PortableText reads the table's key text in its English form, such as "Ctrl+Shift+S",
            // whatever the locale.
            a->setShortcut(QKeySequence(qs(c.shortcut), QKeySequence::PortableText));
            a->setShortcutContext(Qt::WindowShortcut);
            m_shortcut[c.id] = a;
        }
    }
    // Recent slot n gets id RecentFirst + n - 1 and the path recent[n - 1], e.g. slot 3 gets
    // RecentFirst + 2 and recent[2]; these actions must exist before the popups are built, since
    // fillMenu looks ids up with at(), which throws for a missing id.
    for (int slot = 1; slot <= kRecentFileSlots; ++slot) {
        const int id = MenuCommand::RecentFirst + slot - 1;
        m_menu[id] = makeAction(
            id, recentItemText(slot, recent[size_t(slot - 1)], RecentLabelGap::Startup), false);
    }
    // The recent popup and the File menu's recent submenu add these same actions, so one setText
    // relabels both.
    m_editorPopup = buildPopup(EditorPopupLayout());
    m_recentPopup = buildPopup(RecentPopupLayout());
    m_reportPopup = buildPopup(ReportPopupLayout());
}

QAction* CommandActions::makeAction(int id, const QString& text, bool withIcon) {
    auto* a = new QAction(text, this);
    // The command id travels with the action as a property, readable wherever only the action is
    // at hand.
    a->setProperty(kMenuCommandProperty, id);
    if (const CommandSpec* command = FindCommand(id); withIcon && command && command->picture != 0)
        a->setIcon(CommandPicture(command->picture));
    // Qt toggles a checkable action before emitting triggered, so setChecked(!checked) puts the
    // previous state back: an unchecked item clicked arrives with checked true and is set
    // unchecked again before the id is emitted.
    connect(a, &QAction::triggered, this, [this, a, id](bool checked) {
        // The check mark shows a setting; the command decides it, not Qt's automatic toggle.
        if (a->isCheckable()) {
            a->setChecked(!checked);
        }
        emit triggered(id);
    });
    return a;
}

// Recursion fills the recent submenu; m_recentSubmenu keeps the last submenu created.
void CommandActions::fillMenu(QMenu* menu, const std::vector<int>& items) {
    for (int id : items) {
        if (id == kSeparator) {
            menu->addSeparator();
        } else if (id == kRecentSubmenu) {
            m_recentSubmenu = menu->addMenu(qs(AppText::kMenuRecent));
            fillMenu(m_recentSubmenu, RecentPopupLayout());
        } else {
            menu->addAction(m_menu.at(id));
        }
    }
}

QMenu* CommandActions::buildPopup(const std::vector<int>& items) {
    // Parented to the window, which therefore deletes it.
    auto* menu = new QMenu(m_window);
    fillMenu(menu, items);
    return menu;
}

void CommandActions::fillMenuBar(QMenuBar* bar) {
    for (const MenuLayout& layout : MainMenuLayout()) {
        fillMenu(bar->addMenu(qs(layout.title)), layout.items);
    }
}

void CommandActions::fillToolBar(QToolBar* bar, QWidget* placeholder) {
    for (int id : ToolbarLayout()) {
        if (id == kSeparator) {
            bar->addSeparator();
        } else if (id == kProgressPlaceholder) {
            bar->addWidget(placeholder);
        } else {
            QAction* a = m_toolbar.at(id);
            bar->addAction(a);
            // This relies on the constructor having built m_recentPopup; the button widget exists
            // only after addAction has put the action on the bar.
            if (id == kDropDownButton) {
                // The face gives the command, the separate arrow shows the recent files.
                m_dropDownButton = qobject_cast<QToolButton*>(bar->widgetForAction(a));
                m_dropDownButton->setMenu(m_recentPopup);
                m_dropDownButton->setPopupMode(QToolButton::MenuButtonPopup);
            }
        }
    }
}

void CommandActions::relabelRecentFiles(const RecentFileSlots& recent) {
    // Qt redraws an item whose action text changed, in whatever style the menu has.
    for (int slot = 1; slot <= kRecentFileSlots; ++slot) {
        m_menu.at(MenuCommand::RecentFirst + slot - 1)
            ->setText(recentItemText(slot, recent[size_t(slot - 1)], RecentLabelGap::Relabelled));
    }
}

QAction* CommandActions::menuAction(int id) const {
    const auto it = m_menu.find(id);
    return it == m_menu.end() ? nullptr : it->second;
}

QAction* CommandActions::toolbarAction(int id) const {
    const auto it = m_toolbar.find(id);
    return it == m_toolbar.end() ? nullptr : it->second;
}

QAction* CommandActions::shortcutAction(int id) const {
    const auto it = m_shortcut.find(id);
    return it == m_shortcut.end() ? nullptr : it->second;
}

// The contains check keeps a second call from adding an action twice.
void CommandActions::registerShortcuts() {
    for (const auto& [id, a] : m_shortcut) {
        if (!m_window->actions().contains(a)) {
            m_window->addAction(a);
        }
    }
}

// Keys come in ascending command id, the std::map's order.
QList<QKeySequence> CommandActions::shortcuts() const {
    QList<QKeySequence> keys;
    for (const auto& [id, a] : m_shortcut) {
        keys.append(a->shortcut());
    }
    return keys;
}

} // namespace kalvo
