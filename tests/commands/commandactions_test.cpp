// The menus, popup menus and toolbar built from the command table deliver the table's ids.
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "docs/core/recentfiles.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace kalvo {
namespace {

// Takes the length from the view, so the UTF-8 text needs no terminating null.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Every test starts with the menu bar, the toolbar and the popups already built from the command
// table, and with recent-file slots 0 and 9 filled while the others stay default.
class CommandActionsTest : public ::testing::Test {
protected:
    CommandActionsTest() {
        recent[0] = "/home/u/first.hex";
        recent[9] = "/home/u/last.hex";
        // The CommandActions gets the recent slots before the menus are filled, so the recent
        // entries are labelled from them when built.
        actions = new CommandActions(&host, recent);
        actions->fillMenuBar(&bar);
        // The same pointer is handed to fillToolBar and is later expected back at the progress
        // position on the toolbar.
        placeholder = new QWidget;
        actions->fillToolBar(&toolbar, placeholder);
    }

    // The id the action delivers when chosen.
    int idOf(QAction* action) {
        // trigger emits at once, so the spy has counted by the next line. Zero or two emissions
        // give -1, which no id matches.
        QSignalSpy spy(actions, &CommandActions::triggered);
        action->trigger();
        return spy.count() == 1 ? spy.takeFirst().at(0).toInt() : -1;
    }

    // Walks a built menu against its layout: separators, the recent submenu, texts and ids.
    void expectMenu(QMenu* menu, const std::vector<int>& layout) {
        const QList<QAction*> items = menu->actions();
        // The sizes must match before the entries are walked pairwise, otherwise items[i] could
        // run past the end.
        ASSERT_EQ(items.size(), qsizetype(layout.size())) << menu->title().toStdString();
        for (size_t i = 0; i < layout.size(); ++i) {
            QAction* a = items[qsizetype(i)];
            const int id = layout[i];
            SCOPED_TRACE("entry " + std::to_string(i) + " id " + std::to_string(id));
            if (id == kSeparator) {
                EXPECT_TRUE(a->isSeparator());
            } else if (id == kRecentSubmenu) {
                ASSERT_NE(a->menu(), nullptr);
                EXPECT_EQ(a->text(), qs(AppText::kMenuRecent));
                expectMenu(a->menu(), RecentPopupLayout());
            } else if (IsRecentFileCommand(id)) {
                // Recent ids map to 1-based slots: the id RecentFirst is slot 1, whose label is
                // built from recent[0], "/home/u/first.hex".
                const int slot = id - MenuCommand::RecentFirst + 1;
                EXPECT_EQ(a->text().toStdString(),
                          RecentFileLabel(slot, recent[size_t(slot - 1)], RecentLabelGap::Startup));
                EXPECT_EQ(idOf(a), id);
            } else {
                const CommandSpec* command = FindCommand(id);
                ASSERT_NE(command, nullptr);
                EXPECT_EQ(a->text(),
                          qs(command->menuText.empty() ? command->popupText : command->menuText));
                // Menu entries carry no shortcut; the keys live on the separate shortcutAction,
                // checked in the documented-text test.
                EXPECT_EQ(a->shortcut(), QKeySequence()) << "keys are registered once, apart";
                EXPECT_EQ(idOf(a), id);
            }
        }
    }

    // The declaration order matters: host is built before bar and toolbar take it as their parent,
    // and it is destroyed after them.
    QWidget host;
    RecentFileSlots recent;
    CommandActions* actions = nullptr;
    QMenuBar bar{&host};
    QToolBar toolbar{&host};
    QWidget* placeholder = nullptr;
};

// Top-level menus follow MainMenuLayout in count and title, and each menu's entries follow its
// item list.
TEST_F(CommandActionsTest, MenuBarFollowsTheTable) {
    const std::vector<MenuLayout> layout = MainMenuLayout();
    const QList<QAction*> menus = bar.actions();
    ASSERT_EQ(menus.size(), qsizetype(layout.size()));
    for (size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(menus[qsizetype(i)]->text(), qs(layout[i].title));
        expectMenu(menus[qsizetype(i)]->menu(), layout[i].items);
    }
}

// The texts and keys as the program's description words them, written out here rather than read
// from the command table, so that a slip in the table shows. "" and an empty key: none.
struct DocumentedCommand {
    // Ids are written as numbers, not names, so a renumbering in the table shows as a failure.
    int id;
    const char* menu;    // main menu item, with the shortcut column after the tab
    const char* popup;   // popup menu item
    const char* tooltip; // toolbar button
    // The sequence expected on shortcutAction; an empty one means the command has no key.
    QKeySequence keys;
};

// A command must have a main-menu item exactly when its menu text is non-empty, and a popup item
// exactly when its popup text is. It has a toolbar button when its tooltip is non-empty. Id 19 has
// none of these, only the Menu key.
TEST_F(CommandActionsTest, TextsAndKeysAreTheDocumentedOnes) {
    const QKeySequence none;
    // clang-format off
    const DocumentedCommand documented[] = {
        {18, "Новый\tCtrl+N",                  "",                     "Создать новый файл", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {1,  "Открыть\tCtrl+O",                "",                     "Открыть файл",       QKeySequence(Qt::CTRL | Qt::Key_O)},
        {2,  "Сохранить\tCtrl+S",              "",                     "Сохранить файл",     QKeySequence(Qt::CTRL | Qt::Key_S)},
        {3,  "Сохранить как...\tCtrl+Shift+S", "",                     "",                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {4,  "Закрыть",                        "",                     "Закрыть закладку",   none},
        {16, "Поиск ошибок",                   "",                     "Поиск ошибок",       none},
        {5,  "Настройки",                      "",                     "",                   none},
        {6,  "Выход\tAlt+F4",                  "",                     "",                   none},
        {7,  "Отменить\tCtrl+Z",               "Отменить\tCtrl+Z",     "Отменить",           QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {8,  "Повторить\tCtrl+Y",              "Повторить\tCtrl+Y",    "Повторить",          QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {9,  "Вырезать\tCtrl+X",               "Вырезать\tCtrl+X",     "Вырезать",           QKeySequence(Qt::CTRL | Qt::Key_X)},
        {10, "Копировать\tCtrl+C",             "Копировать\tCtrl+C",   "Копировать",         QKeySequence(Qt::CTRL | Qt::Key_C)},
        {11, "Вставить\tCtrl+V",               "Вставить\tCtrl+V",     "Вставить",           QKeySequence(Qt::CTRL | Qt::Key_V)},
        {12, "Выделить всё\tCtrl+A",           "Выделить всё\tCtrl+A", "",                   QKeySequence(Qt::CTRL | Qt::Key_A)},
        {17, "",                               "Скрывать ошибки",      "",                   none},
        {14, "О программе",                    "",                     "",                   none},
        {19, "",                               "",                     "",                   QKeySequence(Qt::Key_Menu)},
        {20, "",                               "Копировать",           "",                   none},
        {21, "",                               "Выделить всё",         "",                   none},
        {52, "Сравнить с файлом...",           "",                     "",                   none},
        {53, "Следующее различие\tF7",         "",                     "",                   QKeySequence(Qt::Key_F7)},
        {54, "Предыдущее различие\tShift+F7",  "",                     "",                   QKeySequence(Qt::SHIFT | Qt::Key_F7)},
        {55, "Исправить все контрольные суммы", "",                    "",                   none},
        {56, "Привести к стандартному виду...", "",                    "",                   none},
        {57, "Карта памяти\tCtrl+M",           "",                     "",                   QKeySequence(Qt::CTRL | Qt::Key_M)},
        {58, "Следующий блок\tAlt+PgDown",     "",                     "",                   QKeySequence(Qt::ALT | Qt::Key_PageDown)},
        {59, "Предыдущий блок\tAlt+PgUp",      "",                     "",                   QKeySequence(Qt::ALT | Qt::Key_PageUp)},
    };
    // clang-format on
    QList<QAction*> mainItems;
    // The recent submenu appears here as one action, so its entries are not part of mainItems.
    for (QAction* menu : bar.actions()) {
        mainItems += menu->menu()->actions();
    }
    // The recent popup is left out, since recent files have their own labels rather than table
    // texts.
    const QList<QAction*> popupItems =
        actions->editorPopup()->actions() + actions->reportPopup()->actions();
    for (const DocumentedCommand& c : documented) {
        SCOPED_TRACE("command " + std::to_string(c.id));
        QAction* item = actions->menuAction(c.id);
        const bool inMenu = item && mainItems.contains(item);
        const bool inPopup = item && popupItems.contains(item);
        EXPECT_EQ(inMenu, *c.menu != '\0');
        EXPECT_EQ(inPopup, *c.popup != '\0');
        // menuAction gives one action for a command. When it is in both a menu and a popup, both
        // checks compare that one text, which is why rows 7 to 12 repeat the same words.
        if (inMenu) {
            EXPECT_EQ(item->text(), QString::fromUtf8(c.menu));
        }
        if (inPopup) {
            EXPECT_EQ(item->text(), QString::fromUtf8(c.popup));
        }

        // ASSERT stops the test on a mismatch, because the button checks below need the action.
        QAction* tool = actions->toolbarAction(c.id);
        ASSERT_EQ(tool != nullptr, *c.tooltip != '\0');
        if (tool) {
            auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(tool));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tooltip));
        }

        QAction* keys = actions->shortcutAction(c.id);
        // A command without a shortcutAction counts as having the empty key.
        EXPECT_EQ(keys ? keys->shortcut() : none, c.keys);
    }

    QStringList titles;
    for (QAction* menu : bar.actions()) {
        titles << menu->text();
    }
    EXPECT_EQ(titles, QStringList({"Файл", "Правка", "Справка"}));
    EXPECT_EQ(actions->recentSubmenu()->title(), "Недавние файлы");
}

TEST_F(CommandActionsTest, PopupMenusFollowTheTable) {
    expectMenu(actions->editorPopup(), EditorPopupLayout());
    expectMenu(actions->recentPopup(), RecentPopupLayout());
    expectMenu(actions->reportPopup(), ReportPopupLayout());
}

// trigger on a checkable QAction would normally flip its mark. The test expects the mark to stay
// set after the id is delivered.
TEST_F(CommandActionsTest, CheckItemKeepsItsMarkUntilTheCommandSetsIt) {
    QAction* hide = actions->menuAction(MenuCommand::HideErrors);
    ASSERT_TRUE(hide->isCheckable());
    hide->setChecked(true);
    EXPECT_EQ(idOf(hide), MenuCommand::HideErrors);
    EXPECT_TRUE(hide->isChecked());
}

TEST_F(CommandActionsTest, ToolbarFollowsTheTable) {
    // Shown so the toolbar lays out its buttons with a real size before they are clicked.
    host.show();
    const std::vector<int> layout = ToolbarLayout();
    const QList<QAction*> items = toolbar.actions();
    ASSERT_EQ(items.size(), qsizetype(layout.size()));
    for (size_t i = 0; i < layout.size(); ++i) {
        QAction* a = items[qsizetype(i)];
        const int id = layout[i];
        SCOPED_TRACE("button " + std::to_string(i) + " id " + std::to_string(id));
        if (id == kSeparator) {
            EXPECT_TRUE(a->isSeparator());
            continue;
        }
        // The progress slot holds the placeholder widget passed to fillToolBar, not a button.
        if (id == kProgressPlaceholder) {
            EXPECT_EQ(toolbar.widgetForAction(a), placeholder);
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), qs(FindCommand(id)->tooltip));
        EXPECT_FALSE(button->icon().isNull());
        QSignalSpy spy(actions, &CommandActions::triggered);
        // The click lands 4 pixels from the left edge, clear of the arrow that split buttons such
        // as Open carry on their right.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), id);
    }
}

// Open is a split button: its main part triggers the Open toolbar action, and its arrow opens the
// recent-files popup.
TEST_F(CommandActionsTest, OpenButtonHasASeparateArrowForTheRecentFiles) {
    QToolButton* open = actions->dropDownButton();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->defaultAction(), actions->toolbarAction(MenuCommand::Open));
    EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(open->menu(), actions->recentPopup());
}

// Menu items, toolbar buttons and shortcuts are separate actions for a command, so greying the
// menu item leaves the other two enabled.
TEST_F(CommandActionsTest, GreyedMenuItemsLeaveTheToolbarButtonsEnabled) {
    for (int id : {MenuCommand::Cut, MenuCommand::Copy, MenuCommand::Paste}) {
        actions->menuAction(id)->setEnabled(false);
        EXPECT_TRUE(actions->toolbarAction(id)->isEnabled()) << id;
        EXPECT_TRUE(actions->shortcutAction(id)->isEnabled()) << id;
    }
}

} // namespace
} // namespace kalvo
