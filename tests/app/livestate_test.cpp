// The main window keeps up with the editor in front: status fields, modified mark, editing
// commands, focus, context menu and dropped files, on real widgets.
#include "app/caretplacefield.h"
#include "app/livestate.h"
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "files/doctexts.h"
#include "ui/statusfields.h"
#include "windowfixture.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QUrl>
#include <filesystem>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::qs;

// Fixture over the shared window test that adds small readers for the status fields, the tab
// titles, the two sets of command actions and the front editor's text; the waiting helpers poll
// with QTest::qWaitFor and its default timeout, because the window may update only after the event
// loop has run.
class LiveStateTest : public test::WindowTest {
protected:
    QString field(int f) { return window().status().field(f); }
    // Returns false instead of failing when the field never reaches the text, so each caller
    // decides whether that is fatal.
    bool waitField(int f, const QString& text) {
        return QTest::qWaitFor([&] { return field(f) == text; });
    }
    // Same polling as waitField, applied to the title shown on the tab at that index.
    bool waitTitle(int index, const std::string& title) {
        return QTest::qWaitFor([&] { return tabs().tabTitle(index) == title; });
    }
    // The menu bar and the toolbar have separate actions for one command id, so their enabled
    // states can differ, as the editing-command test checks.
    QAction* menu(int id) { return window().commands().menuAction(id); }
    QAction* tool(int id) { return window().commands().toolbarAction(id); }
    // SCI_GETLENGTH gives the length in bytes; SCI_GETTEXT is given one more so that it can write
    // its closing NUL into the byte std::string already keeps after the last character.
    std::string text() {
        std::string t(size_t(sci()(B::SCI_GETLENGTH)), '\0');
        sci().ptr(B::SCI_GETTEXT, t.size() + 1, t.data());
        return t;
    }
};

// ---- status fields and title ------------------------------------------------------------

TEST_F(LiveStateTest, CaretFieldFollowsTypingAndCountsATabAsItsWidth) {
    // The caret field reads "  line  :  column" with both counted from 1.
    startActive();
    EXPECT_TRUE(waitField(StatusField::Caret, "  1  :  1"));
    // Three typed characters move the caret from column 1 to column 4.
    QTest::keyClicks(editor(), ":10");
    EXPECT_TRUE(waitField(StatusField::Caret, "  1  :  4"));

    // The tab width is read from the editor, not assumed, so the expected columns follow whatever
    // setting is in force.
    const int tabWidth = int(sci()(B::SCI_GETTABWIDTH));
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClick(editor(), Qt::Key_Tab);
    QTest::keyClicks(editor(), "AB");
    EXPECT_TRUE(waitField(StatusField::Caret, QString("  2  :  %1").arg(tabWidth + 3)));
    QTest::keyClick(editor(), Qt::Key_Left);
    QTest::keyClick(editor(), Qt::Key_Left);
    // Two steps left go back over "B" and "A" and stop just after the tab, at column tabWidth + 1.
    EXPECT_TRUE(waitField(StatusField::Caret, QString("  2  :  %1").arg(tabWidth + 1)));
    QTest::keyClick(editor(), Qt::Key_Left);
    // A single step left crosses the whole tab at once and lands on column 1.
    EXPECT_TRUE(waitField(StatusField::Caret, "  2  :  1"));
}

// Three tabs, not four, after three opens: the first file takes over the empty tab the start made,
// and each open brings its tab to the front.
TEST_F(LiveStateTest, TabFieldsFollowTheSelectedTab) {
    startActive();
    const std::string paths[] = {makeFile("a.hex"), makeFile("b.hex"), makeFile("c.hex")};
    for (const std::string& p : paths)
        ASSERT_TRUE(window().documents().OpenDocument(p));
    ASSERT_EQ(tabs().count(), 3);
    // The tab number is the prefix followed by the 1-based index, so the third tab shows "3".
    EXPECT_TRUE(waitField(StatusField::TabNumber, qs(AppText::kTabNumberPrefix) + "3"));
    EXPECT_EQ(field(StatusField::Path).toStdString(), paths[2]);

    // The user picks tabs on the strip.
    for (int index : {0, 2, 1}) {
        // The tab bar's index is set the way a click on the strip sets it, so the update travels
        // through the strip and not through a call on the tab manager.
        tabs().tabBar()->setCurrentIndex(index);
        EXPECT_TRUE(waitField(StatusField::TabNumber,
                              qs(AppText::kTabNumberPrefix) + QString::number(index + 1)));
        EXPECT_EQ(field(StatusField::Path).toStdString(), paths[index]);
        // editor() has to follow the front tab: it is the same widget as that tab's editor, and it
        // is the one shown.
        EXPECT_EQ(editor(), tabs().EditorOfTab(index));
        EXPECT_TRUE(editor()->isVisible());
    }

    // A new tab starts at line 1, column 1, with no path.
    sci()(B::SCI_GOTOPOS, 5);
    // Position 5 on the first line is column 6. The caret is moved first so the next check shows
    // that the new tab does not carry it over.
    EXPECT_TRUE(waitField(StatusField::Caret, "  1  :  6"));
    window().commands().menuAction(MenuCommand::New)->trigger();
    EXPECT_TRUE(waitField(StatusField::TabNumber, qs(AppText::kTabNumberPrefix) + "4"));
    EXPECT_TRUE(waitField(StatusField::Caret, "  1  :  1"));
    // A tab without a file leaves the path field empty, not showing the previous tab's path.
    EXPECT_EQ(field(StatusField::Path), QString());
}

TEST_F(LiveStateTest, ModifiedMarkComesOnceAndGoesOnSaveAndOnUndoToTheSavePoint) {
    startActive();
    const std::string path = makeFile("a.hex");
    ASSERT_TRUE(window().documents().OpenDocument(path));
    ASSERT_EQ(tabs().tabTitle(0), "a.hex");

    // The first keystroke on an unmodified document adds the mark.
    QTest::keyClicks(editor(), "0");
    EXPECT_TRUE(waitTitle(0, "a.hex*"));
    QTest::keyClicks(editor(), "12");
    QTest::keyClick(editor(), Qt::Key_Return);
    // Lets pending events run once, so a second "*" added by the later edits would already show
    // when the title is checked.
    QTest::qWait(0);
    EXPECT_TRUE(waitTitle(0, "a.hex*")) << "never a second mark";

    // Save removes the mark, and the bytes on disk then equal the editor's text.
    menu(MenuCommand::Save)->trigger();
    EXPECT_TRUE(waitTitle(0, "a.hex"));
    EXPECT_EQ(test::ReadBytes(path), text());

    QTest::keyClicks(editor(), "3");
    EXPECT_TRUE(waitTitle(0, "a.hex*"));
    // Undoing the edit made after the save returns to the save point and clears the mark; the next
    // undo goes before it and brings the mark back.
    menu(MenuCommand::Undo)->trigger();
    EXPECT_TRUE(waitTitle(0, "a.hex")) << "back at the save point";
    menu(MenuCommand::Undo)->trigger();
    EXPECT_TRUE(waitTitle(0, "a.hex*")) << "undone past the save point";
    // None of these steps may open a question for the user.
    EXPECT_TRUE(prompts.asked().empty());
}

// Fields 0 and 1 keep their widths as minimums and grow with six-digit lines and two-digit tabs;
// every field shows its whole text and none covers another.
TEST_F(LiveStateTest, StatusFieldsGrowToShowTheirWholeText) {
    // The checks below run on the real widget geometry of the status bar after layout.
    startActive();
    StatusFields& status = window().status();
    // A field counts as whole when its contents rectangle is at least as wide as its text measured
    // in the label's own font.
    auto whole = [&](int f) {
        const QLabel* label = status.label(f);
        return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(field(f));
    };
    // No two fields may overlap, every field before the path field must lie inside the status bar,
    // and the caret and tab-number fields must show their whole text.
    auto laidOut = [&] {
        for (int a = 0; a < StatusField::Count; ++a) {
            for (int b = a + 1; b < StatusField::Count; ++b) {
                if (status.label(a)->geometry().intersects(status.label(b)->geometry()))
                    return false;
            }
        }
        // The path field alone may run past the window's edge.
        for (int f = StatusField::Caret; f < StatusField::Path; ++f) {
            if (!window().statusBar()->rect().contains(status.label(f)->geometry()))
                return false;
        }
        return whole(StatusField::Caret) && whole(StatusField::TabNumber);
    };
    EXPECT_TRUE(QTest::qWaitFor(laidOut));
    // At the start the caret field is exactly its configured width, while the tab-number field is
    // at least as wide as its own.
    EXPECT_EQ(status.label(StatusField::Caret)->width(), kStatusFieldWidths[0]);
    EXPECT_GE(status.label(StatusField::TabNumber)->width(), kStatusFieldWidths[1]);

    // Nineteen New commands plus the first tab make twenty tabs, so the tab number grows to two
    // digits.
    for (int i = 1; i < 20; ++i)
        menu(MenuCommand::New)->trigger();
    ASSERT_TRUE(waitField(StatusField::TabNumber, qs(AppText::kTabNumberPrefix) + "20"));
    // What the live state writes for line 249996, column 44 (a 250000-line document), without
    // styling one.
    status.setField(StatusField::Caret, qs(CaretFieldText(249995, 43)));
    ASSERT_EQ(field(StatusField::Caret), "  249996  :  44");
    EXPECT_TRUE(QTest::qWaitFor(laidOut)) << status.label(StatusField::Caret)->width() << " "
                                          << status.label(StatusField::TabNumber)->width();

    // Back to short texts: the caret field shrinks to its width again.
    tabs().tabBar()->setCurrentIndex(0);
    ASSERT_TRUE(waitField(StatusField::TabNumber, qs(AppText::kTabNumberPrefix) + "1"));
    // (0, 0) is the shortest caret text, which is why the field has to drop back to exactly its
    // minimum.
    status.setField(StatusField::Caret, qs(CaretFieldText(0, 0)));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status.label(StatusField::Caret)->width() == kStatusFieldWidths[0]; }));
    EXPECT_GE(status.label(StatusField::TabNumber)->width(), kStatusFieldWidths[1]);
    EXPECT_TRUE(laidOut());
}

// At the default width, with the caret's place shown, a long path gives up its leading folders
// and never its file name; the caret's place gives way first. The whole path is in the tooltip.
TEST_F(LiveStateTest, PathFieldKeepsTheFileNameBesideTheCaretPlace) {
    startActive();
    // The shortening is checked at the window's default width, before the resize below.
    ASSERT_EQ(window().width(), WindowGeometry{}.W);
    // Four nested folders with long non-ASCII names make the path much wider than the field can
    // show.
    const std::string folder =
        dir.file("папка с довольно длинным именем/ещё одна папка/и третья папка/и четвёртая");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/прошивка контроллера.hex";
    ASSERT_TRUE(test::WriteBytes(path, ":02FFFE00603170\n:020000040001F9\n:02000E00FF3FB2\n"
                                       ":00000001FF\n"));
    ASSERT_TRUE(window().documents().OpenDocument(path));
    // In the first record, ":" plus the count, address and type take 9 characters, so offsets 9 to
    // 12 hold the data and offset 11 lies on the second data byte.
    sci()(B::SCI_GOTOPOS, 11); // a data byte: the caret's place shows
    QLabel* place = window().caretPlace().label();
    // The caret's place only has text once the live state has reacted to the caret moving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !place->text().isEmpty(); }));

    // The path field is a ShorteningLabel. field() and the tooltip keep the full path, while
    // shownText() is what actually fits.
    auto* pathField = qobject_cast<ShorteningLabel*>(window().status().label(StatusField::Path));
    ASSERT_NE(pathField, nullptr);
    EXPECT_EQ(field(StatusField::Path).toStdString(), path);
    EXPECT_EQ(pathField->toolTip().toStdString(), path);
    // It passes when the leading folders have been replaced by "…/", the file name is whole at the
    // end, the text fits, both labels lie inside the status bar and they do not overlap.
    const auto shown = [&] {
        const QString text = pathField->shownText();
        return text.startsWith(QStringLiteral("\u2026/")) &&
               text.endsWith(QStringLiteral("/прошивка контроллера.hex")) &&
               pathField->fontMetrics().horizontalAdvance(text) <=
                   pathField->contentsRect().width() &&
               window().statusBar()->rect().contains(pathField->geometry()) &&
               window().statusBar()->rect().contains(place->geometry()) &&
               !pathField->geometry().intersects(place->geometry());
    };
    EXPECT_TRUE(QTest::qWaitFor(shown)) << pathField->shownText().toStdString() << " "
                                        << pathField->width() << " " << place->width();
    // shownText() without its leading ellipsis is a tail of the real path, so only whole leading
    // parts were dropped and nothing inside the kept text changed.
    EXPECT_TRUE(qs(path).endsWith(pathField->shownText().mid(1)));

    // A narrow window: the caret's place shrinks, the file name stays whole.
    window().resize(pathField->x() + pathField->sizeHint().width() + 120, window().height());
    EXPECT_TRUE(QTest::qWaitFor(shown)) << pathField->shownText().toStdString();
    // The caret's place is narrower than it wants to be, and its tooltip carries its whole text.
    EXPECT_LT(place->width(), place->sizeHint().width());
    EXPECT_EQ(place->toolTip(), place->text());
}

// Leading folders go first, then the middle of the name; a path that fits stays whole.
TEST(ShortenPath, GivesUpFoldersBeforeTheName) {
    // A fixed font, with every expected width measured from that same font, so the cases hold
    // whatever its exact pixel sizes are.
    const QFontMetrics metrics{QFont("DejaVu Sans", 9)};
    const QString path = QStringLiteral("/home/user/work/board/main.hex");
    // room(text) is the width in pixels that text needs, so room(x) is the exact width at which x
    // just fits.
    const auto room = [&](const char* text) {
        return metrics.horizontalAdvance(qs(text));
    };
    const struct {
        int width;
        const char* shown;
    } cases[] = {
        {room("/home/user/work/board/main.hex"), "/home/user/work/board/main.hex"},
        {room("/home/user/work/board/main.hex") - 1, "…/user/work/board/main.hex"},
        {room("…/board/main.hex"), "…/board/main.hex"},
        {room("…/board/main.hex") - 1, "…/main.hex"},
        {room("…/main.hex"), "…/main.hex"},
    };
    // Each width that exactly fits a form gives that form, and one pixel less drops the next
    // leading folder. For example, room("…/board/main.hex") - 1 drops "board" and leaves
    // "…/main.hex".
    for (const auto& c : cases)
        EXPECT_EQ(ShortenPath(path, metrics, c.width).toStdString(), c.shown) << c.width;
    // Narrower than "…/main.hex": the name is cut in its middle, after "…/".
    const QString cut = ShortenPath(path, metrics, room("…/main.hex") - 2);
    EXPECT_TRUE(cut.startsWith(qs("…/"))) << cut.toStdString();
    EXPECT_LT(cut.size(), qs("…/main.hex").size());
    // A bare name that fits is returned as it is, and an empty path stays empty even with no room
    // at all.
    EXPECT_EQ(ShortenPath(qs("main.hex"), metrics, room("main.hex")), qs("main.hex"));
    EXPECT_EQ(ShortenPath(QString(), metrics, 0), QString());
}

// A tab left modified keeps its mark while another one is shown, and shows it again.
TEST_F(LiveStateTest, ModifiedMarkBelongsToItsTab) {
    startActive();
    QTest::keyClicks(editor(), "x");
    // Typing marks the untitled document's title with "*".
    EXPECT_TRUE(waitTitle(0, std::string(doctext::kNewDocumentTitle) + "*"));
    menu(MenuCommand::New)->trigger();
    EXPECT_TRUE(waitField(StatusField::TabNumber, qs(AppText::kTabNumberPrefix) + "2"));
    // The new tab starts without the mark, and switching back must not move the first tab's mark
    // onto it.
    EXPECT_EQ(tabs().tabTitle(1), doctext::kNewDocumentTitle);
    tabs().tabBar()->setCurrentIndex(0);
    EXPECT_TRUE(waitField(StatusField::TabNumber, qs(AppText::kTabNumberPrefix) + "1"));
    EXPECT_EQ(tabs().tabTitle(0), std::string(doctext::kNewDocumentTitle) + "*");
    EXPECT_EQ(tabs().tabTitle(1), doctext::kNewDocumentTitle);
}

// ---- editing commands -------------------------------------------------------------------

TEST_F(LiveStateTest, MenuItemsFollowTheEditorWhileToolbarCutCopyPasteStayEnabled) {
    startActive();
    // Known clipboard text makes Paste start enabled and shows whether a later Cut or Copy wrote
    // anything.
    QApplication::clipboard()->setText("keep");
    // Editor popup one holds the same QAction objects as the menu, so it shares their enabled and
    // disabled states.
    QMenu* popup = window().commands().editorPopup();
    for (int id : {MenuCommand::Undo, MenuCommand::Redo, MenuCommand::Cut, MenuCommand::Copy,
                   MenuCommand::Paste}) {
        EXPECT_TRUE(popup->actions().contains(menu(id))) << "popup 1 shares item " << id;
    }
    // A fresh editor has nothing to undo or redo and no selection, so only Paste is enabled in the
    // menu; the toolbar's Undo and Redo follow the editor too.
    EXPECT_FALSE(menu(MenuCommand::Undo)->isEnabled());
    EXPECT_FALSE(tool(MenuCommand::Undo)->isEnabled());
    EXPECT_FALSE(menu(MenuCommand::Redo)->isEnabled());
    EXPECT_FALSE(tool(MenuCommand::Redo)->isEnabled());
    EXPECT_FALSE(menu(MenuCommand::Cut)->isEnabled());
    EXPECT_FALSE(menu(MenuCommand::Copy)->isEnabled());
    EXPECT_TRUE(menu(MenuCommand::Paste)->isEnabled());
    // The toolbar's Cut, Copy and Paste stay enabled in every state shown here.
    for (int id : {MenuCommand::Cut, MenuCommand::Copy, MenuCommand::Paste})
        EXPECT_TRUE(tool(id)->isEnabled()) << id;

    QTest::keyClicks(editor(), ":1020");
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu(MenuCommand::Undo)->isEnabled(); }));
    EXPECT_TRUE(tool(MenuCommand::Undo)->isEnabled());

    // Cut and Copy from the toolbar with nothing selected do nothing.
    tool(MenuCommand::Cut)->trigger();
    // Together with the toolbar Cut above, this shows that neither command changes the text or the
    // clipboard when nothing is selected.
    tool(MenuCommand::Copy)->trigger();
    EXPECT_EQ(text(), ":1020");
    EXPECT_EQ(QApplication::clipboard()->text(), "keep");

    // Selects "10", the second and third characters.
    sci()(B::SCI_SETSEL, 1, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu(MenuCommand::Cut)->isEnabled(); }));
    EXPECT_TRUE(menu(MenuCommand::Copy)->isEnabled());

    // A single undo leaves nothing more to undo, so the five typed characters were undone as one
    // step; the redo it creates enables both Redo actions.
    menu(MenuCommand::Undo)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu(MenuCommand::Redo)->isEnabled(); }));
    EXPECT_TRUE(tool(MenuCommand::Redo)->isEnabled());
    EXPECT_FALSE(menu(MenuCommand::Undo)->isEnabled());

    // Paste follows the clipboard.
    QApplication::clipboard()->clear();
    // An empty clipboard disables the menu's Paste, while the toolbar's Paste stays enabled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu(MenuCommand::Paste)->isEnabled(); }));
    EXPECT_TRUE(tool(MenuCommand::Paste)->isEnabled());
    QApplication::clipboard()->setText("again");
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu(MenuCommand::Paste)->isEnabled(); }));

    // The items follow the editor in front, not the one that changed last.
    menu(MenuCommand::New)->trigger();
    // The new tab has no redo history, so Redo goes off even though the other editor still has
    // something to redo.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu(MenuCommand::Redo)->isEnabled(); }));
    EXPECT_FALSE(tool(MenuCommand::Redo)->isEnabled());
}

TEST_F(LiveStateTest, EditingCommandsActOnTheEditorInFront) {
    startActive();
    // The first, still empty tab stays behind the new one. The last check shows that none of the
    // commands reached it.
    menu(MenuCommand::New)->trigger();
    // As the keys deliver them: whatever the state of the menu items at that moment.
    auto run = [&](int id) {
        // Goes through the dispatcher, as a shortcut does, so a command runs even if its menu item
        // is disabled at that moment.
        window().dispatcher().dispatch(id);
    };
    QTest::keyClicks(editor(), "abc");
    run(MenuCommand::SelectAll);
    EXPECT_EQ(sci()(B::SCI_GETSELECTIONSTART), 0);
    EXPECT_EQ(sci()(B::SCI_GETSELECTIONEND), 3);
    run(MenuCommand::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    // Cut empties the editor and leaves "abc" on the clipboard for the two pastes that follow.
    run(MenuCommand::Cut);
    EXPECT_EQ(text(), "");
    run(MenuCommand::Paste);
    run(MenuCommand::Paste);
    EXPECT_EQ(text(), "abcabc");
    // Each paste is its own undo step: one undo removes only the second "abc".
    run(MenuCommand::Undo);
    EXPECT_EQ(text(), "abc");
    run(MenuCommand::Redo);
    EXPECT_EQ(text(), "abcabc");
    // Sci wraps the hidden tab's editor directly, because editor() always means the one in front.
    EXPECT_EQ(Sci(tabs().EditorOfTab(0))(B::SCI_GETLENGTH), 0) << "the hidden tab is untouched";
}

TEST_F(LiveStateTest, CopyWhileTheTabStripHasTheFocusCopiesTheEditorsSelection) {
    startActive();
    // The length 11 makes exactly ":00000001FF" go in, with no closing NUL.
    sci().ptr(B::SCI_ADDTEXT, 11, ":00000001FF");
    // The selection from 1 to 9 covers "00000001", between the colon and the last two characters.
    sci()(B::SCI_SETSEL, 1, 9);
    QApplication::clipboard()->setText("old");
    QTabBar* strip = tabs().tabBar();
    strip->setFocus();
    // Ctrl+C reaches the strip and not the editor, yet it still copies the front editor's
    // selection.
    QTest::keySequence(strip, QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(QApplication::clipboard()->text(), "00000001");
    // The strip does not keep the keyboard: it goes back to the editor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
}

TEST_F(LiveStateTest, HideErrorsCommandTogglesTheSettingAndItsCheckMark) {
    // The setting starts on, so the menu item has to start checked.
    writeSettings("[Pref_HEX]\nHEX_HideError = 1\n");
    start();
    // The spy records the new value that each toggle sends with hideErrorsChanged.
    QSignalSpy spy(&window(), &MainWindow::hideErrorsChanged);
    QAction* item = menu(MenuCommand::HideErrors);
    ASSERT_TRUE(item->isChecked());
    item->trigger();
    EXPECT_EQ(session->preferences().HEX_HideError, 0);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_EQ(session->preferences().HEX_HideError, 1);
    EXPECT_TRUE(item->isChecked());
    // Two triggers send two signals, with the values in order: off, then on.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    EXPECT_TRUE(prompts.asked().empty());
}

// ---- window size and focus --------------------------------------------------------------

TEST_F(LiveStateTest, ShownEditorFollowsTheWindowsSize) {
    startActive();
    QsciScintillaBase* first = editor();
    const QSize before = first->size();
    // The shown editor grows by exactly as much as the window did.
    window().resize(window().width() + 120, window().height() + 60);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->size() == before + QSize(120, 60); }))
        << first->width() << "x" << first->height();

    menu(MenuCommand::New)->trigger();
    // After +120/+60 and then -100/-40, the window is 20 pixels larger each way than at the start;
    // the hidden first tab has to get that size too once it is shown again.
    window().resize(window().width() - 100, window().height() - 40);
    const QSize shown = before + QSize(20, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->size() == shown; }));
    tabs().tabBar()->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->isVisible() && first->size() == shown; }));
}

TEST_F(LiveStateTest, ComingBackFromAnotherProgramFocusesTheEditorOnce) {
    startActive();
    // A line edit in the status bar takes the focus away from the editor.
    auto* field = new QLineEdit(window().statusBar());
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

    QWidget ownWindow; // like the preferences window: switching to it and back changes nothing
    // Registering a window counts it as part of this program, so activating it and coming back is
    // not "coming back from another program".
    window().liveState().addProgramWindow(&ownWindow);
    QWidget other; // stands for another program's window
    // Shows the window, makes it active and waits until the window system reports it active.
    auto activate = [](QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        return QTest::qWaitForWindowActive(w);
    };

    ASSERT_TRUE(activate(&ownWindow));
    ASSERT_TRUE(activate(&window()));
    // Coming back from the program's own window leaves the focus where it was.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_FALSE(editor()->hasFocus());

    ASSERT_TRUE(activate(&other));
    ASSERT_TRUE(activate(&window()));
    // Coming back from another window moves the focus to the editor.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));

    // Once: the user may put the focus elsewhere again.
    field->setFocus();
    // The editor is not forced back: the focus can be moved away again and it stays there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
}

// ---- context menu -----------------------------------------------------------------------

struct RightClickCase {
    const char* name;
    // The AutoNum value written into the settings; the cases named for line numbers use 1.
    int autoNum;
    int x; // from the editor's left edge
    // Whether the right click is expected to open editor popup one.
    bool shows;
};

class RightClick : public LiveStateTest, public ::testing::WithParamInterface<RightClickCase> {};

TEST_P(RightClick, InTheTextShowsPopupOneNotInTheMargins) {
    // The settings are written before the window starts, so the editor's margins are built from
    // them.
    writeSettings("[Pref_Edit]\nAutoNum = " + std::to_string(GetParam().autoNum) + "\n");
    startActive();
    QMenu* popup = window().commands().editorPopup();
    QWidget* viewport = editor()->viewport();
    // x is given from the editor's left edge, then mapped into the viewport's coordinates, where
    // the click is delivered.
    const QPoint at = viewport->mapFrom(editor(), QPoint(GetParam().x, 20));
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    if (GetParam().shows) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
        // The popup opens at the click's global position.
        EXPECT_EQ(popup->pos(), viewport->mapToGlobal(at));
        popup->hide();
    } else {
        // Lets the click's events run once before checking that nothing opened.
        QTest::qWait(0);
        EXPECT_FALSE(popup->isVisible());
    }
}

// With line numbers on, 51 is still in the margin and 52 is already in the text; without them, 10
// is in the marker margin and 30 is in the text. The name lambda gives each case its test name.
INSTANTIATE_TEST_SUITE_P(Margins, RightClick,
                         ::testing::Values(RightClickCase{"LineNumbers", 1, 10, false},
                                           RightClickCase{"LineNumbersEdge", 1, 51, false},
                                           RightClickCase{"TextWithLineNumbers", 1, 52, true},
                                           RightClickCase{"MarkerMargin", 0, 10, false},
                                           RightClickCase{"TextWithoutLineNumbers", 0, 30, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveStateTest, ContextMenuKeyShowsPopupOne) {
    startActive();
    QMenu* popup = window().commands().editorPopup();
    // The context-menu key opens the same popup that a right click in the text opens.
    QTest::keyClick(editor(), Qt::Key_Menu);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
    popup->hide();
    EXPECT_TRUE(prompts.asked().empty());
}

// ---- dropped files ----------------------------------------------------------------------

struct DropCase {
    const char* name;
    // Picks the widget that receives the drop, from the window and its front editor.
    QWidget* (*target)(MainWindow&, QsciScintillaBase*);
};

class Drop : public LiveStateTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drop, OpensHexAndTxtFilesInTheOrderGiven) {
    startActive();
    // "A.TXT" holds 5 bytes and has an upper-case extension; "c.bin" has neither accepted
    // extension.
    const std::string a = makeFile("A.TXT", "text\n");
    const std::string b = makeFile("b.hex");
    const std::string c = makeFile("c.bin");
    // The URLs are listed in the order a, b, c, which is the order the tabs have to follow.
    QMimeData mime;
    mime.setUrls(
        {QUrl::fromLocalFile(qs(a)), QUrl::fromLocalFile(qs(b)), QUrl::fromLocalFile(qs(c))});
    QWidget* target = GetParam().target(window(), editor());
    const QPoint at(target->width() / 2, target->height() / 2);

    // The drag-enter event has to be accepted, as it is in a real drag, before the drop event is
    // sent to the same widget.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    // Two tabs: the text file fills the empty start tab, the hex file gets a new one, and "c.bin"
    // is passed over without any question.
    ASSERT_EQ(tabs().count(), 2);
    EXPECT_EQ(tabs().tab(0).path, a);
    EXPECT_EQ(tabs().tab(1).path, b);
    EXPECT_EQ(tabs().tabTitle(0), "A.TXT");
    // 5 is the length of "text\n", so the file's contents were loaded, not its name inserted as
    // text.
    EXPECT_EQ(Sci(tabs().EditorOfTab(0))(B::SCI_GETLENGTH), 5) << "the file, not its name";
    EXPECT_TRUE(prompts.asked().empty());
}

// The same drop goes either onto the editor's viewport or onto the window itself.
INSTANTIATE_TEST_SUITE_P(Targets, Drop,
                         ::testing::Values(DropCase{"OnTheEditor",
                                                    [](MainWindow&, QsciScintillaBase* e) {
                                                        return e->viewport();
                                                    }},
                                           DropCase{"OnTheWindow",
                                                    [](MainWindow& w, QsciScintillaBase*) {
                                                        return static_cast<QWidget*>(&w);
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveStateTest, DraggedTextStillGoesIntoTheEditor) {
    startActive();
    QMimeData mime;
    mime.setText("ABC");
    QWidget* target = editor()->viewport();
    // A point near the top of the viewport, where the text lines are.
    const QPoint at(target->width() / 2, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // Plain dragged text goes into the editor as text and opens no tab.
    EXPECT_EQ(text(), "ABC");
    EXPECT_EQ(tabs().count(), 1);
}

// Moving the caret far past the coloured text makes the editor colour the lines up to the view
// from inside its own paint; the pass must not repaint the window from there (the window system
// crashed on that with many tabs open).
TEST_F(LiveStateTest, AFarJumpIntoALargeDocumentIsColouredWithoutPaintingInsidePaint) {
    startActive();
    // Nineteen more tabs make twenty open, the many-tabs case.
    for (int k = 0; k < 19; ++k)
        tabs().NewTab("x");
    std::string text;
    // The line with the 78 checksum adds up correctly: 0x10 plus the data bytes 0 to 15 (120)
    // makes 0x88, and 0x100 minus 0x88 is 0x78. Every line whose index ends in 07 has 00 instead,
    // a wrong checksum.
    for (int line = 0; line < 250000; ++line)
        text += line % 100 == 7 ? ":10000000000102030405060708090A0B0C0D0E0F00\n"
                                : ":10000000000102030405060708090A0B0C0D0E0F78\n";
    ASSERT_TRUE(window().documents().OpenDocument(makeFile("big.hex", text)));
    sci()(B::SCI_GOTOLINE, 249995);
    const long target = sci()(B::SCI_POSITIONFROMLINE, 249996);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sci()(B::SCI_GETENDSTYLED) >= target; }, 60000));
    // 249907 ends in 07 and so has the wrong checksum; it carries a marker, while its good
    // neighbour 249906 carries none.
    EXPECT_NE(sci()(B::SCI_MARKERGET, 249907), 0);
    EXPECT_EQ(sci()(B::SCI_MARKERGET, 249906), 0);
}

} // namespace
} // namespace kalvo
