// The recent-files items of the File submenu and popup menu 2 on a running main window.
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "docs/core/recentfiles.h"
#include "files/docpaths.h"
#include "files/doctexts.h"
#include "windowfixture.h"

#include <QAction>
#include <QMenu>
#include <cstdio>

namespace kalvo {
namespace {

class RecentMenuTest : public test::WindowTest {
protected:
    RecentFilesList& recent() { return session->recentFiles(); }
    QAction* item(int slot) {
        return window().commands().menuAction(MenuCommand::RecentFirst + slot - 1);
    }
    // Both menus show the slot's label with the given gap, and hold the same item.
    void expectLabels(RecentLabelGap gap) {
        QMenu* submenu = window().commands().recentSubmenu();
        QMenu* popup = window().commands().recentPopup();
        ASSERT_EQ(submenu->actions().size(), kRecentFileSlots);
        ASSERT_EQ(popup->actions().size(), kRecentFileSlots);
        for (int s = 1; s <= kRecentFileSlots; ++s) {
            const QString label = test::qs(RecentFileLabel(s, recent().slot(s), gap));
            EXPECT_EQ(submenu->actions()[s - 1]->text(), label) << s;
            EXPECT_EQ(popup->actions()[s - 1]->text(), label) << s;
        }
    }
    std::vector<std::string> makeFiles(int n) {
        std::vector<std::string> files;
        for (int i = 1; i <= n; ++i)
            files.push_back(makeFile("f" + std::to_string(i) + ".hex"));
        return files;
    }
};

TEST_F(RecentMenuTest, LabelsHaveTwoBlanksAtStartAndFourAfterTheFirstChange) {
    const std::string stored = dir.file("stored.hex");
    writeSettings("[RecentFiles]\nFile1 = " + stored + "\n");
    start();
    expectLabels(RecentLabelGap::Startup);
    EXPECT_EQ(item(2)->text(), "2)  ");

    ASSERT_TRUE(window().documents().OpenDocument(makeFile("new.hex")));
    EXPECT_EQ(recent().slot(1), dir.file("new.hex"));
    EXPECT_EQ(recent().slot(2), stored);
    expectLabels(RecentLabelGap::Relabelled);
    EXPECT_EQ(item(3)->text(), "3)    ");
}

TEST_F(RecentMenuTest, ElevenOpensThenAReopenFromSlotFive) {
    start();
    const std::vector<std::string> files = makeFiles(11);
    for (const std::string& f : files)
        ASSERT_TRUE(window().documents().OpenDocument(f));
    EXPECT_EQ(recent().slot(1), files[10]);
    EXPECT_EQ(recent().slot(10), files[1]);
    ASSERT_EQ(window().documents().CloseAllTabs(), kCloseDone);

    const RecentFileSlots before = recent().entries();
    item(5)->trigger();
    EXPECT_EQ(tabs().tab(tabs().currentIndex()).path, before[4]);
    EXPECT_EQ(recent().slot(1), before[4]);
    for (int s = 2; s <= 5; ++s)
        EXPECT_EQ(recent().slot(s), before[size_t(s - 2)]) << s;
    for (int s = 6; s <= 10; ++s)
        EXPECT_EQ(recent().slot(s), before[size_t(s - 1)]) << s;
    expectLabels(RecentLabelGap::Relabelled);

    // From popup menu 2 the same: an open file is only switched to, nothing is read.
    const RecentFileSlots now = recent().entries();
    window().commands().recentPopup()->actions()[3]->trigger();
    EXPECT_EQ(recent().entries()[0], now[3]);
    const int tabsNow = tabs().count();
    window().commands().recentPopup()->actions()[1]->trigger();
    EXPECT_EQ(tabs().count(), tabsNow);
    EXPECT_EQ(tabs().tab(tabs().currentIndex()).path, now[0]);
    EXPECT_EQ(recent().entries()[0], now[3]) << "switching to a tab reads nothing";
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(RecentMenuTest, SaveAsGoesToSlotOneAndSavingAgainKeepsTheSlots) {
    start();
    ASSERT_TRUE(window().documents().OpenDocument(makeFile("old.hex")));
    window().commands().menuAction(MenuCommand::New)->trigger();
    sci().ptr(QsciScintillaBase::SCI_ADDTEXT, 3, ":00");
    const std::string target = dir.file("saved");
    prompts.chooseFiles({target}, 0);
    window().commands().menuAction(MenuCommand::SaveAs)->trigger();
    EXPECT_EQ(recent().slot(1), target + ".hex");
    EXPECT_EQ(recent().slot(2), dir.file("old.hex"));

    const RecentFileSlots before = recent().entries();
    sci().ptr(QsciScintillaBase::SCI_ADDTEXT, 1, "0");
    window().commands().menuAction(MenuCommand::Save)->trigger();
    EXPECT_EQ(recent().entries(), before);
    expectLabels(RecentLabelGap::Relabelled);
    EXPECT_EQ(test::ReadBytes(target + ".hex"), ":000");
}

TEST_F(RecentMenuTest, AVanishedFileShowsTheReadErrorAndKeepsItsSlot) {
    start();
    const std::vector<std::string> files = makeFiles(3);
    for (const std::string& f : files)
        ASSERT_TRUE(window().documents().OpenDocument(f));
    ASSERT_EQ(window().documents().CloseAllTabs(), kCloseDone);
    ASSERT_EQ(std::remove(files[1].c_str()), 0);
    const RecentFileSlots before = recent().entries();

    prompts.answer(PromptAnswer::Ok);
    item(2)->trigger();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].title, doctext::kReadTitle);
    EXPECT_EQ(prompts.messages()[0].text, doctext::ReadErrorText(files[1]));
    EXPECT_EQ(recent().entries(), before);
    EXPECT_EQ(tabs().count(), 1);
    EXPECT_EQ(tabs().tab(0).path, "");

    prompts.clearRecord();
    item(7)->trigger(); // a free slot does nothing
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(tabs().count(), 1);
}

TEST_F(RecentMenuTest, OpenDialogStartsInSlotOnesDirectory) {
    start();
    prompts.cancelDialog();
    window().commands().menuAction(MenuCommand::Open)->trigger();
    ASSERT_EQ(prompts.fileDialogs().size(), 1u);
    EXPECT_EQ(prompts.fileDialogs()[0].directory, "") << "no recent file: the dialog's default";

    const std::string path = makeFile("sub.hex");
    prompts.chooseFiles({path});
    window().commands().menuAction(MenuCommand::Open)->trigger();
    EXPECT_EQ(tabs().tab(0).path, path);
    prompts.clearRecord();
    prompts.cancelDialog();
    window().commands().menuAction(MenuCommand::Open)->trigger();
    ASSERT_EQ(prompts.fileDialogs().size(), 1u);
    EXPECT_EQ(prompts.fileDialogs()[0].directory, DirectoryOf(path));
}

TEST_F(RecentMenuTest, SlotsSurviveTheExitAndAmpersandsShowAsWritten) {
    start();
    const std::string odd = makeFile("R&D.hex");
    ASSERT_TRUE(window().documents().OpenDocument(odd));
    EXPECT_EQ(item(1)->text(), test::qs("1)    " + odd).replace("&", "&&"));
    ASSERT_TRUE(session->requestExit());

    Preferences prefs;
    WindowGeometry geometry;
    RecentFileSlots stored;
    LoadPreferences(settings, prefs, geometry, stored);
    EXPECT_EQ(stored[0], odd);
    EXPECT_EQ(stored[1], "");
}

} // namespace
} // namespace kalvo
