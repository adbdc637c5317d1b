// The tab list on real widgets: creating, showing, finding and removing tabs.
#include "docs/tablist.h"
#include "editor/sci.h"
#include "files/doctexts.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <memory>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// Gives the new-document title as a std::string so it can be compared with tabTitle.
std::string newTitle() {
    return std::string(doctext::kNewDocumentTitle);
}

// Sends a message to the editor through the Sci wrapper and returns the result. The defaults let
// messages such as SCI_GETLENGTH be sent with no arguments.
long send(QsciScintillaBase* e, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0) {
    return Sci(e)(msg, w, l);
}

// SCI_ADDTEXT inserts at the caret and moves the caret past the text, without any key events.
// Because the length comes from strlen, the text must not contain a NUL.
void typeText(QsciScintillaBase* e, const char* text) {
    Sci(e).ptr(B::SCI_ADDTEXT, std::strlen(text), text);
}

// The TabList is a child of window, so freeing the window frees the list. The status callback
// records the last path it was given and counts its calls.
class TabListTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        tabs = new TabList(prefs, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(tabs->widget());
        tabs->onStatusPath = [this](const std::string& p) {
            statusPath = p;
            ++statusWrites;
        };
        window->show();
        window->activateWindow();
        // The focus and visibility checks need a window that is exposed and active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Three tabs with the given paths, the last one shown.
    void makeThree() {
        // Each new tab becomes the current one, so currentIndex gives the tab just made. Tab 2
        // ends up shown.
        for (const char* p : {"/d/a.hex", "/d/b.hex", "/d/c.hex"}) {
            ASSERT_TRUE(tabs->NewTab(p));
            tabs->setTabPath(tabs->currentIndex(), p);
        }
    }

    void expectShown(int index) {
        EXPECT_EQ(tabs->currentIndex(), index);
        QsciScintillaBase* editor = tabs->EditorOfTab(index);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(tabs->CurrentEditor(), editor);
        EXPECT_TRUE(editor->isVisible());
        // Every other tab's editor is dereferenced here, so every editor must still be alive when
        // this is called.
        for (int i = 0; i < tabs->count(); ++i) {
            if (i != index) {
                EXPECT_FALSE(tabs->EditorOfTab(i)->isVisible()) << "tab " << i;
            }
        }
    }

    Preferences prefs;
    std::unique_ptr<QWidget> window;
    TabList* tabs = nullptr;
    std::string statusPath = "unset";
    int statusWrites = 0;
};

TEST_F(TabListTest, NewTabAppendsShowsAndFocusesAnEmptyEditor) {
    QsciScintillaBase* created = nullptr;
    tabs->onEditorCreated = [&](QsciScintillaBase* e) {
        created = e;
    };
    ASSERT_TRUE(tabs->NewTab(newTitle()));
    ASSERT_TRUE(tabs->NewTab("second"));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabBar()->count(), 2);
    EXPECT_EQ(tabs->tabTitle(0), newTitle());
    EXPECT_EQ(tabs->tabTitle(1), "second");
    EXPECT_EQ(created, tabs->EditorOfTab(1));
    expectShown(1);
    // Focus arrives through the event loop, so the test waits for it instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->CurrentEditor()->hasFocus(); }));
    // A tab without a path reports an empty status path.
    EXPECT_EQ(statusPath, "");
    EXPECT_TRUE(tabs->tab(1).path.empty());
    EXPECT_EQ(send(tabs->CurrentEditor(), B::SCI_GETLENGTH), 0);
    EXPECT_EQ(send(tabs->CurrentEditor(), B::SCI_GETMODIFY), 0);
}

TEST_F(TabListTest, IsEditorAcceptsOnlyLiveTabEditors) {
    ASSERT_TRUE(tabs->NewTab(newTitle()));
    EXPECT_TRUE(tabs->IsEditor(tabs->EditorOfTab(0)));
    EXPECT_FALSE(tabs->IsEditor(nullptr));
    EXPECT_FALSE(tabs->IsEditor(window.get()));
    // A live editor that the list did not create is rejected.
    QsciScintillaBase stranger;
    EXPECT_FALSE(tabs->IsEditor(&stranger));
    EXPECT_EQ(tabs->EditorOfTab(-1), nullptr);
    EXPECT_EQ(tabs->EditorOfTab(1), nullptr);
}

TEST_F(TabListTest, ShowTabSwitchesEditorStatusAndSignal) {
    makeThree();
    QSignalSpy changed(tabs, &TabList::currentTabChanged);
    EXPECT_TRUE(tabs->ShowTab(0));
    expectShown(0);
    EXPECT_EQ(statusPath, "/d/a.hex");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0);

    // An index outside the list returns false, emits no signal and leaves the shown tab unchanged.
    EXPECT_FALSE(tabs->ShowTab(3));
    EXPECT_FALSE(tabs->ShowTab(-1));
    expectShown(0);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TabListTest, ChoosingATabOnTheStripShowsItsEditorAndPath) {
    makeThree();
    QSignalSpy changed(tabs, &TabList::currentTabChanged);
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    expectShown(1);
    EXPECT_EQ(statusPath, "/d/b.hex");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
}

TEST_F(TabListTest, CaretLineAndColumnCountTabsAsTheirColumns) {
    ASSERT_TRUE(tabs->NewTab(newTitle()));
    QsciScintillaBase* e = tabs->CurrentEditor();
    EXPECT_EQ(tabs->CaretLine(e), 0);
    EXPECT_EQ(tabs->CaretColumn(e), 0);
    typeText(e, ":00\n\tab");
    EXPECT_EQ(tabs->CaretLine(e), 1);
    EXPECT_EQ(tabs->CaretColumn(e), static_cast<int>(send(e, B::SCI_GETTABWIDTH)) + 2);
    EXPECT_EQ(tabs->CaretLine(nullptr), 0);
}

TEST_F(TabListTest, FindTabByPathIsExactAndPrefersTheLastMatch) {
    makeThree();
    tabs->setTabPath(2, "/d/a.hex");
    // Tabs 0 and 2 both hold /d/a.hex, and the later one, 2, wins. The comparison is exact, with
    // no case folding and no path normalisation.
    EXPECT_EQ(tabs->FindTabByPath("/d/a.hex"), 2);
    EXPECT_EQ(tabs->FindTabByPath("/d/b.hex"), 1);
    EXPECT_EQ(tabs->FindTabByPath("/d/B.HEX"), -1);
    EXPECT_EQ(tabs->FindTabByPath("/d/./b.hex"), -1);
    EXPECT_EQ(tabs->FindTabByPath("b.hex"), -1);
}

struct RemovalCase {
    const char* name;
    int shownBefore;
    int removed;
    int shownAfter;
    std::vector<std::string> pathsAfter;
};

class TabRemoval : public TabListTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(TabRemoval, ShowsTheTabBeforeTheRemovedOne) {
    const RemovalCase& c = GetParam();
    makeThree();
    ASSERT_TRUE(tabs->ShowTab(c.shownBefore));
    // The QPointer becomes null once the editor is destroyed. The test waits for that, since the
    // deletion may come later through the event loop.
    QPointer<QsciScintillaBase> gone = tabs->EditorOfTab(c.removed);
    EXPECT_TRUE(tabs->RemoveTab(c.removed));
    ASSERT_EQ(tabs->count(), static_cast<int>(c.pathsAfter.size()));
    ASSERT_EQ(tabs->tabBar()->count(), tabs->count());
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->tab(i).path, c.pathsAfter[static_cast<size_t>(i)]);
    expectShown(c.shownAfter);
    EXPECT_EQ(statusPath, c.pathsAfter[static_cast<size_t>(c.shownAfter)]);
    EXPECT_FALSE(tabs->IsEditor(gone));
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); })) << "removed editor destroyed";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TabRemoval,
    ::testing::Values(RemovalCase{"LastWhileShown", 2, 2, 1, {"/d/a.hex", "/d/b.hex"}},
                      RemovalCase{"FirstWhileShown", 0, 0, 0, {"/d/b.hex", "/d/c.hex"}},
                      RemovalCase{"MiddleWhileLastShown", 2, 1, 0, {"/d/a.hex", "/d/c.hex"}},
                      RemovalCase{"LastWhileFirstShown", 0, 2, 1, {"/d/a.hex", "/d/b.hex"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabListTest, RemovingTheOnlyTabResetsItToANewDocument) {
    ASSERT_TRUE(tabs->NewTab("a.hex"));
    tabs->setTabPath(0, "/d/a.hex");
    QsciScintillaBase* e = tabs->CurrentEditor();
    typeText(e, ":00000001FF\n:0000");
    send(e, B::SCI_MARKERADD, 0, 9);
    send(e, B::SCI_MARKERADD, 1, 10);
    // Set to a stale value to prove that the reset writes an empty status path again.
    statusPath = "stale";

    EXPECT_TRUE(tabs->RemoveTab(0));
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->EditorOfTab(0), e) << "the only editor is kept";
    EXPECT_EQ(tabs->tabTitle(0), newTitle());
    EXPECT_TRUE(tabs->tab(0).path.empty());
    EXPECT_EQ(statusPath, "");
    EXPECT_EQ(send(e, B::SCI_GETLENGTH), 0);
    EXPECT_EQ(send(e, B::SCI_GETMODIFY), 0);
    EXPECT_EQ(send(e, B::SCI_CANUNDO), 0);
    EXPECT_EQ(send(e, B::SCI_CANREDO), 0);
    EXPECT_EQ(send(e, B::SCI_MARKERGET, 0), 0);
    expectShown(0);
}

TEST_F(TabListTest, RemoveTabOutsideTheListChangesNothing) {
    makeThree();
    // An index outside the list still returns true, but nothing changes.
    EXPECT_TRUE(tabs->RemoveTab(3));
    EXPECT_TRUE(tabs->RemoveTab(-1));
    EXPECT_EQ(tabs->count(), 3);
    expectShown(2);
}

TEST_F(TabListTest, AnEditorDestroyedElsewhereIsNoLongerHandedOut) {
    makeThree();
    // Deletes the editor behind the list's back; from then on the list hands out null for that
    // tab.
    delete tabs->EditorOfTab(1);
    EXPECT_EQ(tabs->EditorOfTab(1), nullptr);
    EXPECT_EQ(tabs->count(), 3);
    // The index moves to tab 1, but the current editor stays the one shown before, tab 2's.
    EXPECT_TRUE(tabs->ShowTab(1)) << "valid index, editor skipped";
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->CurrentEditor(), tabs->EditorOfTab(2)) << "keeps the last live editor";
}

// A tab label is drawn with "&" as a mnemonic mark ("&&" stands for "&"): what the user sees.
std::string shownLabel(const QString& label) {
    std::string shown;
    const std::string raw = label.toStdString();
    for (size_t i = 0; i < raw.size(); ++i) {
        // Each '&' is dropped and the character after it is kept literally, so "&&" gives "&". A
        // lone trailing '&' is dropped.
        if (raw[i] == '&' && ++i == raw.size())
            break;
        shown += raw[i];
    }
    return shown;
}

TEST_F(TabListTest, AFileNameWithAnAmpersandIsShownAsWritten) {
    ASSERT_TRUE(tabs->NewTab("R&D.hex"));
    ASSERT_TRUE(tabs->NewTab(newTitle()));
    // The bar must escape each '&' so that the drawn label reads back as the title, while tabTitle
    // returns the title exactly as it was given.
    tabs->setTabTitle(1, "a&&b&.hex*");
    EXPECT_EQ(shownLabel(tabs->tabBar()->tabText(0)), "R&D.hex");
    EXPECT_EQ(shownLabel(tabs->tabBar()->tabText(1)), "a&&b&.hex*");
    EXPECT_EQ(tabs->tabTitle(0), "R&D.hex");
    EXPECT_EQ(tabs->tabTitle(1), "a&&b&.hex*");
}

} // namespace
} // namespace kalvo
