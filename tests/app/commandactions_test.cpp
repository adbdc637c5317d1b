// The menus, popup menus and toolbar built from the command table deliver the table's ids.
#include "app/commandactions.h"
#include "app/menucommand.h"
#include "docs/recentfiles.h"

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

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

class CommandActionsTest : public ::testing::Test {
protected:
    CommandActionsTest() {
        recent[0] = "/home/u/first.hex";
        recent[9] = "/home/u/last.hex";
        actions = new CommandActions(&host, recent, true);
        actions->fillMenuBar(&bar);
        placeholder = new QWidget;
        actions->fillToolBar(&toolbar, placeholder);
    }

    // The id the action delivers when chosen.
    int idOf(QAction* action) {
        QSignalSpy spy(actions, &CommandActions::triggered);
        action->trigger();
        return spy.count() == 1 ? spy.takeFirst().at(0).toInt() : -1;
    }

    // Walks a built menu against its layout: separators, the recent submenu, texts and ids.
    void expectMenu(QMenu* menu, const std::vector<int>& layout) {
        const QList<QAction*> items = menu->actions();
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
                const int slot = id - MenuCommand::RecentFirst + 1;
                EXPECT_EQ(a->text().toStdString(),
                          RecentFileLabel(slot, recent[size_t(slot - 1)], RecentLabelGap::Startup));
                EXPECT_EQ(idOf(a), id);
            } else {
                const CommandSpec* command = FindCommand(id);
                ASSERT_NE(command, nullptr);
                EXPECT_EQ(a->text(), qs(command->menuText.empty() ? command->popupText : command->menuText));
                EXPECT_EQ(a->shortcut(), QKeySequence()) << "keys are registered once, apart";
                EXPECT_EQ(idOf(a), id);
            }
        }
    }

    QWidget host;
    RecentFileSlots recent;
    CommandActions* actions = nullptr;
    QMenuBar bar{&host};
    QToolBar toolbar{&host};
    QWidget* placeholder = nullptr;
};

TEST_F(CommandActionsTest, MenuBarFollowsTheTable) {
    const std::vector<MenuLayout> layout = MainMenuLayout();
    const QList<QAction*> menus = bar.actions();
    ASSERT_EQ(menus.size(), qsizetype(layout.size()));
    for (size_t i = 0; i < layout.size(); ++i) {
        EXPECT_EQ(menus[qsizetype(i)]->text(), qs(layout[i].title));
        expectMenu(menus[qsizetype(i)]->menu(), layout[i].items);
    }
}

TEST_F(CommandActionsTest, PopupMenusFollowTheTable) {
    expectMenu(actions->editorPopup(), EditorPopupLayout());
    expectMenu(actions->recentPopup(), RecentPopupLayout());
    expectMenu(actions->reportPopup(), ReportPopupLayout());
}

TEST_F(CommandActionsTest, CheckItemKeepsItsMarkUntilTheCommandSetsIt) {
    QAction* hide = actions->menuAction(MenuCommand::HideErrors);
    ASSERT_TRUE(hide->isCheckable());
    hide->setChecked(true);
    EXPECT_EQ(idOf(hide), MenuCommand::HideErrors);
    EXPECT_TRUE(hide->isChecked());
}

TEST_F(CommandActionsTest, ToolbarFollowsTheTable) {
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
        if (id == kProgressPlaceholder) {
            EXPECT_EQ(toolbar.widgetForAction(a), placeholder);
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(toolbar.widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), qs(FindCommand(id)->tooltip));
        EXPECT_FALSE(button->icon().isNull());
        QSignalSpy spy(actions, &CommandActions::triggered);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), id);
    }
}

TEST_F(CommandActionsTest, OpenButtonHasASeparateArrowForTheRecentFiles) {
    QToolButton* open = actions->dropDownButton();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->defaultAction(), actions->toolbarAction(MenuCommand::Open));
    EXPECT_EQ(open->popupMode(), QToolButton::MenuButtonPopup);
    EXPECT_EQ(open->menu(), actions->recentPopup());
}

TEST_F(CommandActionsTest, GreyedMenuItemsLeaveTheToolbarButtonsEnabled) {
    for (int id : {MenuCommand::Cut, MenuCommand::Copy, MenuCommand::Paste}) {
        actions->menuAction(id)->setEnabled(false);
        EXPECT_TRUE(actions->toolbarAction(id)->isEnabled()) << id;
        EXPECT_TRUE(actions->shortcutAction(id)->isEnabled()) << id;
    }
}

} // namespace
} // namespace kalvo
