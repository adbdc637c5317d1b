// The comparison panel in the running window: chosen files, clicks on its rows, its keys, and
// edits of the documents it compares.
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "compare/comparepanel.h"
#include "compare/comparetexts.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <cstdio>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::qs;

std::string record(int type, unsigned address, const std::vector<unsigned>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) +
                   static_cast<unsigned>(type);
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", unsigned(data.size()), address, type);
    std::string line = buf;
    for (unsigned b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        line += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf;
}

const std::string kEnd = ":00000001FF\n";
// Word 1 differs (0x3008 against 0x3009); word 0x20 is in B only. B's records lie in another
// order, so their lines differ from A's.
const std::string kA =
    record(0, 0, {0x07, 0x30, 0x08, 0x30}) + record(0, 0x20, {0x01, 0x30}) + kEnd;
const std::string kB = record(0, 0x20, {0x01, 0x30}) + record(0, 0, {0x07, 0x30, 0x09, 0x30}) +
                       record(0, 0x40, {0xFF, 0x3F}) + kEnd;

class ComparePanelTest : public test::WindowTest {
protected:
    ComparePanel& panel() { return *window().findChild<ComparePanel*>(); }
    QTreeWidget& list() { return *panel().list(); }
    std::string summary() { return panel().summary()->text().toStdString(); }
    // Each row as "addresses | A | B".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int k = 0; k < list().topLevelItemCount(); ++k) {
            const QTreeWidgetItem* item = list().topLevelItem(k);
            out.push_back(
                (item->text(0) + " | " + item->text(1) + " | " + item->text(2)).toStdString());
        }
        return out;
    }
    void clickCell(int row, int column) {
        const QRect rect = list().visualItemRect(list().topLevelItem(row));
        const QPoint at(list().header()->sectionViewportPosition(column) + 4, rect.center().y());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
    }
    int caretLine(B* editor) {
        Sci sci(editor);
        return int(sci(B::SCI_LINEFROMPOSITION, std::uintptr_t(sci(B::SCI_GETCURRENTPOS))));
    }
    // A opened and shown, B chosen in the dialog of the command.
    void compareFiles(const std::string& a, const std::string& b) {
        pathA = makeFile("a.hex", a);
        pathB = makeFile("b.hex", b);
        ASSERT_TRUE(window().documents().OpenDocument(pathA));
        editorA = editor();
        prompts.chooseFiles({pathB});
        window().dispatcher().dispatch(MenuCommand::CompareWithFile);
        editorB = tabs().EditorOfTab(tabs().FindTabByPath(pathB));
        ASSERT_NE(editorB, nullptr);
    }

    std::string pathA;
    std::string pathB;
    B* editorA = nullptr;
    B* editorB = nullptr;
};

TEST_F(ComparePanelTest, ShowsTheRangesAndPutsTheCaretOnEitherRecord) {
    startActive();
    compareFiles(kA, kB);
    // The shown document stays in front; the other file is open in a tab of its own.
    EXPECT_EQ(editor(), editorA);
    auto* dock = window().findChild<QDockWidget*>("comparePanel");
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    auto* differences = dock->findChild<QTreeWidget*>();
    ASSERT_NE(differences, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(differences)->text(QAccessible::Name),
              dock->windowTitle())
        << "a screen reader names the list";
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "сл.0x0001 | 3008 (строка 1) | 3009 (строка 2)",
                          "сл.0x0020 | нет данных | 3FFF (строка 3)",
                      }));
    EXPECT_EQ(summary(), "Различий: 2");

    clickCell(0, 2);
    EXPECT_EQ(editor(), editorB);
    EXPECT_EQ(caretLine(editorB), 1);
    clickCell(0, 1);
    EXPECT_EQ(editor(), editorA);
    EXPECT_EQ(caretLine(editorA), 0);
    // A holds nothing there: the caret goes to B's record.
    clickCell(1, 0);
    EXPECT_EQ(editor(), editorB);
    EXPECT_EQ(caretLine(editorB), 2);

    // F7 and Shift+F7 step through the rows, wrapping round, in the document being read.
    editorB->setFocus();
    QTest::keyClick(editorB, Qt::Key_F7);
    EXPECT_EQ(list().indexOfTopLevelItem(list().currentItem()), 0);
    EXPECT_EQ(caretLine(editorB), 1);
    tabs().ShowTab(tabs().FindTabByPath(pathA));
    editorA->setFocus();
    QTest::keyClick(editorA, Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_EQ(list().indexOfTopLevelItem(list().currentItem()), 1);
    // Row 1 is held by B only.
    EXPECT_EQ(editor(), editorB);
    EXPECT_EQ(caretLine(editorB), 2);
}

TEST_F(ComparePanelTest, FollowsEditsAndNamesABadRecordByItsLine) {
    start();
    compareFiles(kA, kB);
    ASSERT_EQ(list().topLevelItemCount(), 2);
    // A's first record made B's: only the word held by B alone is left.
    Sci a(editorA);
    const std::string same = record(0, 0, {0x07, 0x30, 0x09, 0x30});
    a(B::SCI_SETTARGETRANGE, 0, a(B::SCI_POSITIONFROMLINE, 1));
    a.ptr(B::SCI_REPLACETARGET, same.size(), same.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().topLevelItemCount() == 1; }));
    EXPECT_EQ(rows(), std::vector<std::string>{"сл.0x0020 | нет данных | 3FFF (строка 3)"});

    // An edit of the other document is followed too; a broken record is named, not compared.
    Sci b(editorB);
    b(B::SCI_SETTARGETRANGE, 0, 1);
    b.ptr(B::SCI_REPLACETARGET, 1, "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().topLevelItemCount() == 0; }));
    EXPECT_EQ(summary(), "b.hex, строка 1: В строке не найдено двоеточие");
    b(B::SCI_UNDO);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().topLevelItemCount() == 1; }));

    // Once A holds that word too, unsaved, the memory is the same.
    const std::string more = record(0, 0x40, {0xFF, 0x3F});
    a.ptr(B::SCI_INSERTTEXT, 0, more.c_str());
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary() == "Память одинакова"; }));
    EXPECT_EQ(list().topLevelItemCount(), 0);

    // The other document closed: the panel says so.
    window().documents().CloseTab(tabs().FindTabByPath(pathB));
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary() == "Документ сравнения закрыт"; }));
}

TEST_F(ComparePanelTest, AnOpenTabIsComparedWithItsUnsavedText) {
    start();
    pathA = makeFile("a.hex", kA);
    pathB = makeFile("b.hex", kA);
    ASSERT_TRUE(window().documents().OpenDocument(pathB));
    editorB = editor();
    // Unsaved: word 0 becomes 0x3107.
    Sci b(editorB);
    const std::string changed = record(0, 0, {0x07, 0x31, 0x08, 0x30});
    b(B::SCI_SETTARGETRANGE, 0, b(B::SCI_POSITIONFROMLINE, 1));
    b.ptr(B::SCI_REPLACETARGET, changed.size(), changed.data());
    ASSERT_TRUE(window().documents().OpenDocument(pathA));
    editorA = editor();
    prompts.chooseFiles({pathB});
    window().dispatcher().dispatch(MenuCommand::CompareWithFile);
    EXPECT_EQ(tabs().count(), 2);
    EXPECT_EQ(editor(), editorA);
    EXPECT_EQ(panel().documentB(), editorB);
    EXPECT_EQ(rows(), std::vector<std::string>{"сл.0x0000 | 3007 (строка 1) | 3107 (строка 1)"});
    // The other tabs are offered as the second document, by their titles.
    ASSERT_EQ(panel().otherChoice()->count(), 1);
    EXPECT_EQ(panel().otherChoice()->currentText().toStdString(), "B: b.hex*");
}

} // namespace
} // namespace kalvo
