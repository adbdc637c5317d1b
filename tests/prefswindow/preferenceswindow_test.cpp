// The preferences window on the real main window: opening, pages, applying, colours and font,
// export, import, reset; its fixed places under wider fonts; the picture buttons' pixels.
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "commands/menustylekit.h"
#include "desktop/core/fileassociation.h"
#include "filesizelimit.h"
#include "hex/hexstyling.h"
#include "prefswindow/iconbutton.h"
#include "prefswindow/preferenceswindow.h"
#include "ui/fonts.h"
#include "ui/pictures.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionGroupBox>
#include <QTreeWidget>
#include <QWindow>
#include <filesystem>
#include <sys/stat.h>

namespace kalvo::test {
namespace {

using B = QsciScintillaBase;

// misc and edit are the bodies of the two fixed sections; more is appended as it stands and has to
// carry its own section headers. Each body line must end with its own "\r\n".
std::string settingsText(const std::string& misc, const std::string& edit = "",
                         const std::string& more = "") {
    return "[Pref_Misc]\r\n" + misc + "[Pref_Edit]\r\n" + edit + more;
}

// The default style's face is read into a zeroed 256-byte buffer; the returned string ends at the
// first zero byte.
std::string styleFont(QsciScintillaBase* editor) {
    char name[256] = {};
    Sci(editor).ptr(B::SCI_STYLEGETFONT, B::STYLE_DEFAULT, name);
    return name;
}

// Tests run on the real main window. openPrefs goes through the dispatcher just as the menu
// command does, and the helpers always find the single open window through
// PreferencesWindow::instance().
class PrefsWindowTest : public WindowTest {
protected:
    // EXPECT is used instead of ASSERT because ASSERT cannot be used in a function that returns a
    // value. On failure the caller gets nullptr.
    PreferencesWindow* openPrefs() {
        window().dispatcher().dispatch(MenuCommand::Preferences);
        PreferencesWindow* w = PreferencesWindow::instance();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // box() and click() take a control number and look up the current instance each time, so they
    // act on a window that was reopened after a close.
    QCheckBox* box(int number) { return PreferencesWindow::instance()->checkBox(number); }
    void click(int number) {
        QTest::mouseClick(PreferencesWindow::instance()->button(number), Qt::LeftButton);
    }
    // Field colour of record data in an editor (style 5).
    static long dataColour(QsciScintillaBase* editor) {
        return Sci(editor)(B::SCI_STYLEGETFORE, 5);
    }
    // The association writes mimeapps.list under this config home. The tests treat the HEX MIME
    // type followed by "=" as the sign that the program is registered.
    static std::string mimeapps() {
        return ReadBytes(DefaultAssociationTarget().configHome + "/mimeapps.list");
    }

    // Deleting the window here keeps an open window from carrying over into the next test.
    // Removing the association undoes the registration made by tests that tick the box.
    void TearDown() override {
        if (PreferencesWindow* w = PreferencesWindow::instance())
            delete w;
        // The registration lives in the test program's shared XDG folders.
        RemoveAssociation(kAssociationExtension, kAssociationTypeName);
    }
};

// ---- opening -------------------------------------------------------------------------------

TEST_F(PrefsWindowTest, TheCommandOpensOneWindowAboveTheMainOneAndBringsItBack) {
    start();
    PreferencesWindow* w = openPrefs();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), qs(PrefsText::Title));
    EXPECT_EQ(w->parentWidget(), &window());
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    EXPECT_EQ(w->windowHandle()->transientParent(), window().windowHandle());
    // Only the close button is offered; minimise and maximise are both absent.
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "no resizing";
    EXPECT_GE(w->width(), 410);
    EXPECT_GE(w->height(), 300);
    // Centred horizontally on the main window, allowing two pixels for rounding.
    EXPECT_LE(std::abs(w->geometry().center().x() - window().geometry().center().x()), 2);

    // Dispatching the command again while the window is minimised must restore and return the same
    // instance. The loop then counts the visible preference windows among all top-level widgets,
    // and there must be exactly one.
    w->showMinimized();
    EXPECT_EQ(openPrefs(), w);
    EXPECT_FALSE(w->isMinimized());
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += qobject_cast<PreferencesWindow*>(top) && top->isVisible();
    EXPECT_EQ(windows, 1);
}

// Assistive technology hears a dialog with its title, not an unnamed pane.
TEST_F(PrefsWindowTest, IsADialogToAccessibility) {
    start();
    PreferencesWindow* w = openPrefs();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The interface comes from the accessibility framework, so the role and name checked are what
    // a screen reader is given.
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::Dialog);
    EXPECT_EQ(shown->text(QAccessible::Name), qs(PrefsText::Title));
}

// Enter is "Ок" and Escape is "Отмена" wherever the focus is in the window.
struct PrefsKeyCase {
    const char* name;
    Qt::Key key;
    int focused; // control number
    int page;    // tree item of its page
    // Whether the key should keep the flipped AutoNum (Enter acts as OK) or drop it (Escape acts
    // as Cancel).
    bool applied;
};

class PrefsKeyTest : public PrefsWindowTest, public ::testing::WithParamInterface<PrefsKeyCase> {};

// AutoNum is flipped before the case's page is chosen and its control focused, so the key press
// alone decides whether the change is applied or dropped.
TEST_P(PrefsKeyTest, EndsTheWindowAsItsButtonDoes) {
    const PrefsKeyCase& c = GetParam();
    start();
    // The expected result is taken relative to the stored value, so the test does not depend on
    // the default.
    const bool autoNum = session->preferences().AutoNum == 1;
    PreferencesWindow* w = openPrefs();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    box(PrefsControl::AutoNum)->setChecked(!autoNum);
    QWidget* focused = w->control(c.focused);
    w->tree()->setCurrentItem(w->tree()->topLevelItem(c.page));
    focused->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }));
    // A QPointer becomes null when the window is deleted. That tells a window that closed and
    // deleted itself from one that was only hidden.
    QPointer<PreferencesWindow> alive(w);
    QTest::keyClick(focused, c.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); })) << "closed and deleted";
    EXPECT_EQ(PreferencesWindow::instance(), nullptr);
    // For example, with AutoNum stored as 1, Enter must leave it 0 and Escape must leave it 1.
    EXPECT_EQ(session->preferences().AutoNum == 1, c.applied ? !autoNum : autoNum);
}

// The fourth argument names each instance after its name field. The Apply case shows that Enter
// ends the window like OK even while Apply has the focus, and Key_Enter and Key_Return are both
// covered.
INSTANTIATE_TEST_SUITE_P(
    Keys, PrefsKeyTest,
    ::testing::Values(
        PrefsKeyCase{"EnterInTheTree", Qt::Key_Return, PrefsControl::Tree, 1, true},
        PrefsKeyCase{"EnterOnACheckBox", Qt::Key_Enter, PrefsControl::AutoNum, 1, true},
        PrefsKeyCase{"EnterOnApply", Qt::Key_Return, PrefsControl::Apply, 1, true},
        PrefsKeyCase{"EnterOnTheStyleList", Qt::Key_Return, PrefsControl::MenuStyle, 0, true},
        PrefsKeyCase{"EscapeInTheTree", Qt::Key_Escape, PrefsControl::Tree, 1, false},
        PrefsKeyCase{"EscapeOnACheckBox", Qt::Key_Escape, PrefsControl::AutoNum, 1, false},
        PrefsKeyCase{"EscapeOnTheStyleList", Qt::Key_Escape, PrefsControl::MenuStyle, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The main window is moved partly above and left of the screen. The dialog must be kept inside the
// screen rather than centred over the main window.
TEST_F(PrefsWindowTest, NeverStartsLeftOfOrAboveTheScreen) {
    start();
    window().move(-400, -300);
    PreferencesWindow* w = openPrefs();
    const QRect screen = window().screen()->geometry();
    EXPECT_GE(w->x(), screen.left());
    EXPECT_GE(w->y(), screen.top());
}

class PrefsPageTest : public PrefsWindowTest, public ::testing::WithParamInterface<int> {};

// The controls show the file's values and the page of PrefState is shown with its tree item.
TEST_P(PrefsPageTest, OpensOnThePageOfPrefStateShowingTheSettings) {
    // The parameter is the PrefState stored in the file, from 0 to 3.
    const int page = GetParam();
    // The file is written before start so the program loads it at startup. HEX_DataFormat=1 has to
    // show as the 16-bit radio checked. ColorData=255 keeps its low byte as red, so its swatch
    // must be pure red.
    writeSettings(
        settingsText("PrefState=" + std::to_string(page) +
                         "\r\nRunOnly=0\r\nAssociationHEX=0\r\nStyleMenu=6\r\nIconMemu=0\r\n",
                     "AutoNum=0\r\nHexColor=1\r\nCurrentLineState=1\r\nUndoRedoState=0\r\n",
                     "[Pref_Edit_Color]\r\nColorData=255\r\n[Pref_HEX]\r\nHEX_DataFormat="
                     "1\r\nHEX_HideError=0\r\n"));
    start();
    PreferencesWindow* w = openPrefs();
    EXPECT_EQ(w->shownPage(), page);
    // Page widgets are numbered upward from MiscPage in PrefState order.
    EXPECT_EQ(w->pages()->currentWidget(), w->control(PrefsControl::MiscPage + page));
    EXPECT_EQ(w->tree()->currentItem()->text(0), qs(PrefsText::TreeItems[page]));
    EXPECT_TRUE(w->tree()->topLevelItem(1)->isExpanded()) << "opening selected Цвета first";
    // Only the page being shown is visible; the other three are hidden.
    for (int other = 0; other < 4; ++other)
        EXPECT_EQ(w->control(PrefsControl::MiscPage + other)->isVisible(), other == page);

    EXPECT_FALSE(box(PrefsControl::RunOnly)->isChecked());
    EXPECT_FALSE(box(PrefsControl::Association)->isChecked());
    EXPECT_EQ(w->styleList()->currentIndex(), 6);
    EXPECT_FALSE(box(PrefsControl::MenuIcons)->isChecked());
    // The pictures box stays enabled because style 6 is not the plain style 0 (see the plain-style
    // test).
    EXPECT_TRUE(box(PrefsControl::MenuIcons)->isEnabled());
    EXPECT_FALSE(box(PrefsControl::AutoNum)->isChecked());
    EXPECT_TRUE(box(PrefsControl::HexColor)->isChecked());
    EXPECT_TRUE(box(PrefsControl::CurrentLine)->isChecked());
    EXPECT_FALSE(box(PrefsControl::UndoRedo)->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(w->control(PrefsControl::Words16))->isChecked());
    EXPECT_FALSE(qobject_cast<QRadioButton*>(w->control(PrefsControl::Words14))->isChecked());
    EXPECT_FALSE(box(PrefsControl::HideError)->isChecked());
    // Each swatch is 30 x 24. Its centre pixel (15, 12) reads the stored colour with red in the
    // low byte, green in the next and blue in the third, so 255 becomes QColor(255, 0, 0).
    for (int i = 0; i < ColorCount; ++i) {
        const QImage swatch = w->swatch(PrefsControl::FirstColor + i).toImage();
        EXPECT_EQ(swatch.size(), QSize(30, 24));
        const WinColor expected = i == ColorData ? 255 : kDefaultColors[i];
        EXPECT_EQ(swatch.pixelColor(15, 12),
                  QColor(expected & 0xFF, (expected >> 8) & 0xFF, (expected >> 16) & 0xFF))
            << i;
    }
}
INSTANTIATE_TEST_SUITE_P(EveryPage, PrefsPageTest, ::testing::Values(0, 1, 2, 3));

// Tree items do not match pages one to one: top-level item 2 shows page 3. Apply stores the page
// being shown as PrefState and leaves the window open.
TEST_F(PrefsWindowTest, TheTreeSwitchesPagesAndApplyKeepsTheShownOne) {
    start();
    PreferencesWindow* w = openPrefs();
    EXPECT_EQ(w->shownPage(), 0);
    w->tree()->setCurrentItem(w->tree()->topLevelItem(2));
    EXPECT_EQ(w->shownPage(), 3);
    click(PrefsControl::Apply);
    EXPECT_EQ(session->preferences().PrefState, 3);
    EXPECT_EQ(PreferencesWindow::instance(), w) << "Применить keeps the window open";
}

// ---- applying ------------------------------------------------------------------------------

// Nothing changed: every editor gets its look again, nothing is styled anew, and neither the
// menus nor the registration are touched.
TEST_F(PrefsWindowTest, ApplyingNothingChangedSetsUpEveryEditorAndLeavesTheRestAlone) {
    // Two tabs are filled with 2000 identical records and fully coloured. Style 5 is then set to a
    // marker colour so that a look sent again shows up.
    start();
    ASSERT_TRUE(tabs().NewTab("second"));
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += ":0400000000010203F6\r\n";
    std::vector<QsciScintillaBase*> editors;
    for (const EditorTab& tab : tabs().tabs()) {
        editors.push_back(tab.editor);
        Sci sci(tab.editor);
        sci.ptr(B::SCI_SETTEXT, 0, text.c_str());
        sci(B::SCI_COLOURISE, 0, static_cast<std::uintptr_t>(-1));
        sci(B::SCI_STYLESETFORE, 5, 0x123456); // to see that the look is sent again
    }
    session->menuStyleKit().SelectMenuStyle(5); // to see that the menus are not styled anew
    // The snapshot proves that applying an unchanged choice leaves the settings as they were.
    const Preferences before = session->preferences();

    openPrefs();
    click(PrefsControl::Apply);
    for (QsciScintillaBase* editor : editors) {
        // The data colour back at its default shows the look was sent to every tab. End-styled
        // equal to the length shows that no restyle was asked for.
        EXPECT_EQ(dataColour(editor), static_cast<long>(kDefaultColors[ColorData]));
        const Sci sci(editor);
        EXPECT_EQ(sci(B::SCI_GETENDSTYLED), sci(B::SCI_GETLENGTH)) << "no restyle";
    }
    // The kit still shows the style set by hand, so the menus were not restyled.
    EXPECT_EQ(session->menuStyleKit().menuStyle(), 5);
    EXPECT_EQ(mimeapps().find(MimeTypeForExtension("HEX") + "="), std::string::npos)
        << "no registration";
    EXPECT_EQ(session->preferences(), before);
}

// Style 0 disables the pictures box but leaves it ticked, and IconMemu stays 1. With style 0 the
// menu bar is detached from the style kit.
TEST_F(PrefsWindowTest, ThePlainStyleKeepsThePictureTickAndOtherStylesEnableItAgain) {
    start();
    PreferencesWindow* w = openPrefs();
    w->styleList()->setCurrentIndex(0);
    EXPECT_FALSE(box(PrefsControl::MenuIcons)->isEnabled());
    EXPECT_TRUE(box(PrefsControl::MenuIcons)->isChecked());
    click(PrefsControl::Apply);
    EXPECT_EQ(session->preferences().StyleMenu, 0);
    EXPECT_EQ(session->preferences().IconMemu, 1);
    EXPECT_FALSE(session->menuStyleKit().isAttached(window().menuBar()));

    // List entry 2 puts the kit in menu style 1, one less than the index; the stored StyleMenu is
    // the index itself.
    w->styleList()->setCurrentIndex(2);
    EXPECT_TRUE(box(PrefsControl::MenuIcons)->isEnabled());
    box(PrefsControl::MenuIcons)->setChecked(false);
    click(PrefsControl::Ok);
    EXPECT_EQ(PreferencesWindow::instance(), nullptr);
    EXPECT_TRUE(session->menuStyleKit().isAttached(window().menuBar()));
    EXPECT_EQ(session->menuStyleKit().menuStyle(), 1);
    // With pictures unticked, the menu item for the Open command has no picture.
    EXPECT_TRUE(
        session->menuStyleKit().menuItemPicture(window().menuBar(), MenuCommand::Open).isNull());
}

// Applying with the box ticked adds the HEX type entry to mimeapps.list, and applying again with
// it unticked removes that entry. TearDown removes the entry as well.
TEST_F(PrefsWindowTest, TheAssociationBoxRegistersAndRemovesTheProgram) {
    start();
    openPrefs();
    box(PrefsControl::Association)->setChecked(true);
    click(PrefsControl::Apply);
    EXPECT_EQ(session->preferences().AssociationHEX, 1);
    EXPECT_NE(mimeapps().find(MimeTypeForExtension("HEX") + "="), std::string::npos);
    box(PrefsControl::Association)->setChecked(false);
    click(PrefsControl::Apply);
    EXPECT_EQ(mimeapps().find(MimeTypeForExtension("HEX") + "="), std::string::npos);
}

// AutoNum off shows as margin 0 at zero width, and the current-line switch as a visible caret
// line. The 16-bit radio stores HEX_DataFormat 1, and the HideErrors menu action follows
// HEX_HideError.
TEST_F(PrefsWindowTest, EditorSwitchesFormatAndHidingReachTheSettingsAndItem17) {
    start();
    openPrefs();
    box(PrefsControl::AutoNum)->setChecked(false);
    box(PrefsControl::CurrentLine)->setChecked(true);
    box(PrefsControl::RunOnly)->setChecked(false);
    qobject_cast<QRadioButton*>(PreferencesWindow::instance()->control(PrefsControl::Words16))
        ->setChecked(true);
    box(PrefsControl::HideError)->setChecked(false);
    click(PrefsControl::Ok);
    const Preferences& p = session->preferences();
    EXPECT_EQ(p.AutoNum, 0);
    EXPECT_EQ(p.CurrentLineState, 1);
    EXPECT_EQ(p.RunOnly, 0);
    EXPECT_EQ(p.HEX_DataFormat, 1);
    EXPECT_EQ(p.HEX_HideError, 0);
    EXPECT_FALSE(window().commands().menuAction(MenuCommand::HideErrors)->isChecked());
    EXPECT_EQ(sci()(B::SCI_GETMARGINWIDTHN, 0), 0);
    EXPECT_EQ(sci()(B::SCI_GETCARETLINEVISIBLE), 1);
}

// A change of the data format judges every open document anew, hidden tabs and lines never in
// view too, without an edit or a scroll; applying without a change does not.
TEST_F(PrefsWindowTest, AChangedDataFormatMarksEveryOpenDocumentAnew) {
    // The window is made active here, unlike with start(), which the later idle-time restyling
    // relies on.
    startActive();
    // Words above 0x3FFF: bad 14-bit words, good 16-bit ones; a file opened from disk.
    std::string text;
    // 12000 record lines followed by one end record, so each document is far longer than one view.
    for (int i = 0; i < 12000; ++i)
        text += ":04000000FF40FF7F3F\r\n";
    text += ":00000001FF\r\n";
    const std::string path = makeFile("wide.hex", text);
    // Both files are opened from disk, so one of them ends up in a hidden tab.
    ASSERT_TRUE(window().documents().OpenDocument(path));
    ASSERT_TRUE(window().documents().OpenDocument(makeFile("second.hex", text)));
    std::vector<QsciScintillaBase*> editors;
    for (const EditorTab& tab : tabs().tabs())
        editors.push_back(tab.editor);
    ASSERT_EQ(editors.size(), 2u);
    // Counts the lines whose marker set has any bit of the error-marker mask.
    const auto markedLines = [](QsciScintillaBase* editor) {
        const Sci sci(editor);
        int marked = 0;
        for (long line = 0; line < sci(B::SCI_GETLINECOUNT); ++line)
            marked += (sci(B::SCI_MARKERGET, std::uintptr_t(line)) & kErrorMarkerMask) ? 1 : 0;
        return marked;
    };
    // An editor is settled once styling has reached the end of its text. Both editors must be
    // settled before this returns true.
    const auto settled = [&] {
        for (QsciScintillaBase* editor : editors) {
            const Sci sci(editor);
            if (sci(B::SCI_GETENDSTYLED) < sci(B::SCI_GETLENGTH))
                return false;
        }
        return true;
    };
    // Colouring everything first gives the 14-bit baseline: every record line is marked and the
    // end record is not.
    for (QsciScintillaBase* editor : editors) {
        const Sci sci(editor);
        sci(B::SCI_COLOURISE, 0, static_cast<std::uintptr_t>(-1));
    }
    ASSERT_TRUE(settled());
    ASSERT_EQ(markedLines(editors[0]), 12000);
    ASSERT_EQ(markedLines(editors[1]), 12000);

    openPrefs();
    click(PrefsControl::Apply);
    EXPECT_TRUE(settled()) << "nothing changed, nothing restyled";

    qobject_cast<QRadioButton*>(PreferencesWindow::instance()->control(PrefsControl::Words16))
        ->setChecked(true);
    click(PrefsControl::Apply);
    // Apply only starts the restyle. The wait of up to 20 s lets idle work reach both documents,
    // including the hidden tab and lines never scrolled into view.
    EXPECT_FALSE(settled()) << "the rest is left to idle slices";
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    EXPECT_EQ(markedLines(editors[0]), 0);
    EXPECT_EQ(markedLines(editors[1]), 0);

    qobject_cast<QRadioButton*>(PreferencesWindow::instance()->control(PrefsControl::Words14))
        ->setChecked(true);
    // OK with 14-bit words closes the window and still marks both documents anew.
    click(PrefsControl::Ok);
    ASSERT_TRUE(QTest::qWaitFor(settled, 20000));
    EXPECT_EQ(markedLines(editors[0]), 12000);
    EXPECT_EQ(markedLines(editors[1]), 12000);
}

// The context-menu command changes the box of an open window; OK applies the box as shown.
TEST_F(PrefsWindowTest, Command17ChangesTheBoxOfTheOpenWindow) {
    // The box is ticked by default. Dispatching HideErrors while the window is open unticks it,
    // and OK then applies the box as shown, so ticking it again wins over the command.
    start();
    openPrefs();
    ASSERT_TRUE(box(PrefsControl::HideError)->isChecked());
    window().dispatcher().dispatch(MenuCommand::HideErrors);
    EXPECT_FALSE(box(PrefsControl::HideError)->isChecked());
    box(PrefsControl::HideError)->setChecked(true);
    click(PrefsControl::Ok);
    EXPECT_EQ(session->preferences().HEX_HideError, 1);
    EXPECT_TRUE(window().commands().menuAction(MenuCommand::HideErrors)->isChecked());
}

// ---- colours and font ----------------------------------------------------------------------

TEST_F(PrefsWindowTest, APickedColourThenCancelLeavesEverythingAsItWas) {
    // A picked colour shows only in the swatch. The editor keeps the default until Apply, and
    // Cancel drops the pick.
    start();
    const int number = PrefsControl::FirstColor + int{ColorData};
    PreferencesWindow* w = openPrefs();
    prompts.pickColor(winRgb(1, 2, 3));
    click(number);
    EXPECT_EQ(w->swatch(number).toImage().pixelColor(5, 5), QColor(1, 2, 3));
    EXPECT_EQ(dataColour(editor()), static_cast<long>(kDefaultColors[ColorData]));
    click(PrefsControl::Cancel);
    EXPECT_EQ(PreferencesWindow::instance(), nullptr);
    EXPECT_EQ(session->preferences().color(ColorData), kDefaultColors[ColorData]);

    // A reopened window shows the stored colour and no pending flag, so the cancelled pick did not
    // linger.
    w = openPrefs();
    const WinColor old = kDefaultColors[ColorData];
    // Same conversion as the swatch test: red is the low byte, then green, then blue.
    EXPECT_EQ(w->swatch(number).toImage().pixelColor(5, 5),
              QColor(old & 0xFF, (old >> 8) & 0xFF, old >> 16));
    EXPECT_EQ(session->preferences().Colors[ColorData].Pending, 0);
    click(PrefsControl::Apply);
    EXPECT_EQ(dataColour(editor()), static_cast<long>(old));
}

// The second dialog starts from the applied colour, not the first pick; the latest pick wins.
TEST_F(PrefsWindowTest, TwoPicksOfOneColourStartFromTheAppliedOne) {
    start();
    const int number = PrefsControl::FirstColor + int{ColorData};
    PreferencesWindow* w = openPrefs();
    // The scripted prompt answers the three colour dialogs in order, and nullopt stands for a
    // cancelled dialog. Each dialog's initial colour is recorded in starts.
    prompts.pickColor(winRgb(1, 2, 3)).pickColor(winRgb(40, 50, 60)).pickColor(std::nullopt);
    click(number);
    click(number);
    click(number); // cancelled: changes nothing
    std::vector<WinColor> starts;
    for (const AskedPrompt& a : prompts.asked())
        starts.push_back(a.color.initial);
    // All three dialogs start from the applied default rather than from a pick that has not been
    // applied.
    EXPECT_EQ(starts, std::vector<WinColor>(3, kDefaultColors[ColorData]));
    EXPECT_EQ(w->swatch(number).toImage().pixelColor(5, 5), QColor(40, 50, 60));
    click(PrefsControl::Apply);
    EXPECT_EQ(dataColour(editor()), static_cast<long>(winRgb(40, 50, 60)));
    EXPECT_EQ(session->preferences().color(ColorData), winRgb(40, 50, 60));
}

// The first font dialog is cancelled and leaves nothing pending. The second is offered the applied
// face at size 10, and its choice reaches the editor only on Apply.
TEST_F(PrefsWindowTest, TheFontDialogStartsFromTheAppliedFontAndAChoiceWaitsForApply) {
    start();
    openPrefs();
    prompts.pickFont(std::nullopt).pickFont(FontChoice{"DejaVu Serif", 13});
    click(PrefsControl::Font);
    EXPECT_EQ(session->preferences().PendingFont.Pending, 0);
    click(PrefsControl::Font);
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[1].font.initial, (FontChoice{"Lucida Console", 10}));
    EXPECT_EQ(styleFont(editor()), "Lucida Console");
    click(PrefsControl::Apply);
    EXPECT_EQ(styleFont(editor()), "DejaVu Serif");
    EXPECT_EQ(sci()(B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT), 13);
    EXPECT_EQ(session->preferences().FontName, "DejaVu Serif");
}

// The stored face is not installed and shows through a monospaced substitute: the dialog is
// offered that face, and picking it again with another size keeps the stored name, so the
// editors stay monospaced.
TEST_F(PrefsWindowTest, ASizeChangeOnTheSubstitutedFaceKeepsTheStoredFont) {
    InstallFontSubstitutes(); // as the program does at its start
    start();
    ASSERT_FALSE(QFontDatabase::hasFamily("Lucida Console")) << "the case needs it missing";
    // shown is the family Qt actually uses in place of the missing face. It must be monospaced for
    // the case to mean anything.
    const QString shown = QFontInfo(QFont("Lucida Console", 10)).family();
    ASSERT_TRUE(QFontInfo(QFont("Lucida Console", 10)).fixedPitch()) << shown.toStdString();
    openPrefs();
    // The family the dialog reports is the substitute's name, yet applying stores the original
    // face with the new size.
    prompts.pickFont(FontChoice{shown.toStdString(), 14});
    click(PrefsControl::Font);
    click(PrefsControl::Apply);
    EXPECT_EQ(session->preferences().FontName, "Lucida Console");
    EXPECT_EQ(session->preferences().FontSize, 14);
    EXPECT_EQ(styleFont(editor()), "Lucida Console");
    EXPECT_EQ(sci()(B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT), 14);
}

// ---- export --------------------------------------------------------------------------------

struct ExportCase {
    const char* name;
    // The file name typed in the scripted save dialog, inside the scratch folder.
    const char* typed;
    // The chosen filter: 0 is "*.pref", 1 is all files.
    int filter;
    // The name that must end up written, following ExportFileName's rule that only filter 0 adds
    // ".pref" to a name without an extension.
    const char* written;
};

class PrefsExportTest : public PrefsWindowTest, public ::testing::WithParamInterface<ExportCase> {};

// Export copies the loaded settings file byte for byte. The request is also checked: a save dialog
// with the fixed default name, two filters and the first one preselected.
TEST_P(PrefsExportTest, WritesTheSettingsFileUnderTheNameTheFilterGives) {
    const ExportCase& c = GetParam();
    writeSettings(settingsText("StyleMenu=5\r\n"));
    start();
    openPrefs();
    prompts.chooseFiles({dir.file(c.typed)}, c.filter);
    click(PrefsControl::Export);
    ASSERT_EQ(prompts.fileDialogs().size(), 1u);
    const FileDialogRequest d = prompts.fileDialogs()[0];
    EXPECT_EQ(d.kind, FileDialogKind::SaveFile);
    EXPECT_EQ(d.title, PrefsText::ExportTitle);
    EXPECT_EQ(d.fileName, "Orvane");
    ASSERT_EQ(d.filters.size(), 2u);
    EXPECT_EQ(d.filters[0].label, "pref");
    EXPECT_EQ(d.filters[0].pattern, "*.pref");
    EXPECT_EQ(d.filters[1].label, "Все файлы");
    EXPECT_EQ(d.filters[1].pattern, "*.*");
    EXPECT_EQ(d.selectedFilter, 0);
    EXPECT_EQ(ReadBytes(dir.file(c.written)), settingsText("StyleMenu=5\r\n"));
    // No message box at all on success.
    EXPECT_TRUE(prompts.messages().empty());
}
INSTANTIATE_TEST_SUITE_P(
    Names, PrefsExportTest,
    ::testing::Values(ExportCase{"BareNamePref", "backup", 0, "backup.pref"},
                      ExportCase{"ExtensionPref", "backup.ini", 0, "backup.ini"},
                      ExportCase{"BareNameAll", "backup", 1, "backup"},
                      ExportCase{"ExtensionAll", "backup.ini", 1, "backup.ini"}),
    [](const auto& info) { return std::string(info.param.name); });

// In the first run the settings file exists but is empty. Export replaces an existing target with
// it without asking.
TEST_F(PrefsWindowTest, ExportInTheFirstRunCopiesTheEmptyFileAndAFailureShowsTheBox) {
    start();
    ASSERT_TRUE(FileExists(settings));
    openPrefs();
    const std::string target = dir.file("Orvane.pref");
    ASSERT_TRUE(WriteBytes(target, "old bytes"));
    prompts.chooseFiles({target}, 0);
    click(PrefsControl::Export);
    EXPECT_TRUE(FileExists(target));
    EXPECT_EQ(ReadBytes(target), "") << "replaced without asking";
    EXPECT_TRUE(prompts.messages().empty());

    // A cancelled dialog copies nothing and shows nothing.
    prompts.cancelDialog();
    click(PrefsControl::Export);
    EXPECT_TRUE(prompts.messages().empty());

    // A target inside a missing folder makes the copy fail. answer(Ok) scripts the reply to the
    // single error box that follows.
    prompts.chooseFiles({dir.file("no such folder/x")}, 0).answer(PromptAnswer::Ok);
    click(PrefsControl::Export);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].title, "Сохранение настроек");
    EXPECT_EQ(prompts.messages()[0].text, "Не удалось скопировать файл!");
    EXPECT_EQ(prompts.messages()[0].icon, PromptIcon::Error);
}

// ---- import --------------------------------------------------------------------------------

// The imported file's settings reach the editors, the page, the menus, the registration and
// the recent files at once.
TEST_F(PrefsWindowTest, ImportAppliesTheImportedSettingsAtOnce) {
    // The imported text sets page 3, the association, style 6, a face at size 12, data colour 255
    // and one recent file. The settings file must then hold exactly those bytes, and every user of
    // them must be updated without Apply.
    start();
    const std::string recent = makeFile("recent.hex");
    const std::string imported = settingsText(
        "PrefState=3\r\nAssociationHEX=1\r\nStyleMenu=6\r\nIconMemu=1\r\n",
        "FontName=DejaVu Serif\r\nFontSize=12\r\n",
        "[Pref_Edit_Color]\r\nColorData=255\r\n[RecentFiles]\r\nFile1=" + recent + "\r\n");
    const std::string source = makeFile("mine.pref", imported);
    PreferencesWindow* w = openPrefs();
    prompts.chooseFiles({source}, 0);
    click(PrefsControl::Import);
    ASSERT_EQ(prompts.fileDialogs().size(), 1u);
    EXPECT_EQ(prompts.fileDialogs()[0].kind, FileDialogKind::OpenAnyFile);
    EXPECT_EQ(prompts.fileDialogs()[0].title, PrefsText::ImportTitle);
    EXPECT_EQ(prompts.fileDialogs()[0].fileName, "Orvane");
    EXPECT_TRUE(prompts.messages().empty());

    EXPECT_EQ(ReadBytes(settings), imported);
    EXPECT_EQ(styleFont(editor()), "DejaVu Serif");
    EXPECT_EQ(sci()(B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT), 12);
    EXPECT_EQ(dataColour(editor()), 255);
    EXPECT_EQ(w->shownPage(), 3);
    EXPECT_EQ(w->tree()->currentItem()->text(0), "HEX");
    EXPECT_EQ(w->styleList()->currentIndex(), 6);
    // List entry 6 gives kit style 5, one less than the index.
    EXPECT_EQ(session->menuStyleKit().menuStyle(), 5);
    EXPECT_NE(mimeapps().find(MimeTypeForExtension("HEX") + "="), std::string::npos);
    EXPECT_TRUE(window()
                    .commands()
                    .menuAction(MenuCommand::RecentFirst)
                    ->text()
                    .contains(QString::fromStdString(recent)));

    // A cancelled font dialog shows which font the window now treats as applied: the imported one.
    prompts.pickFont(std::nullopt);
    click(PrefsControl::Font);
    EXPECT_EQ(prompts.asked().back().font.initial, (FontChoice{"DejaVu Serif", 12}));
}

// What is no settings file gives the copy box and changes nothing; a small binary file is
// copied and read as far as it goes, which gives the defaults.
TEST_F(PrefsWindowTest, ImportOfWhatIsNoSettingsFileNeverBreaksTheProgram) {
    // Four sources that are not settings files each give one copy-failure box and leave both the
    // file and the loaded settings unchanged. Filter 1 keeps the names as given.
    const std::string mine = settingsText("StyleMenu=5\r\n", "FontName=DejaVu Serif\r\n");
    writeSettings(mine);
    start();
    const std::string fifo = dir.file("pipe.pref");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.pref");
    std::filesystem::create_directory(folder);
    // One byte over kMaxSettingsFileBytes, so the file is refused for its size alone.
    const std::string huge = makeFile("huge.pref", std::string(kMaxSettingsFileBytes + 1, ';'));
    openPrefs();
    for (const std::string& source : {fifo, folder, huge, dir.file("missing.pref")}) {
        SCOPED_TRACE(source);
        // The record is cleared each round, so the message count covers only this import.
        prompts.clearRecord();
        prompts.chooseFiles({source}, 1).answer(PromptAnswer::Ok);
        click(PrefsControl::Import);
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(prompts.messages()[0].text, "Не удалось скопировать файл!");
        EXPECT_EQ(ReadBytes(settings), mine);
        EXPECT_EQ(session->preferences().FontName, "DejaVu Serif");
    }

    // A 4096-byte binary file is within the size limit, so it is copied as it is.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    prompts.clearRecord();
    prompts.chooseFiles({makeFile("binary.pref", binary)}, 1);
    click(PrefsControl::Import);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(ReadBytes(settings), binary);
    // Nothing readable in it, so the editor falls back to the default face.
    EXPECT_EQ(styleFont(editor()), "Lucida Console");
}

// The source is 64 KiB against a 4096-byte write limit, so the copy fails partway. The error box
// is titled like the export one, and the old file and its loaded StyleMenu 5 must stay.
TEST_F(PrefsWindowTest, AFailedImportLeavesTheOldSettingsFileWhole) {
    const std::string mine = settingsText("StyleMenu=5\r\n");
    writeSettings(mine);
    start();
    const std::string source = makeFile("big.pref", std::string(64 * 1024, ';'));
    openPrefs();
    prompts.chooseFiles({source}, 0).answer(PromptAnswer::Ok);
    {
        FileSizeLimit limit(4096); // the copy cannot be written whole
        click(PrefsControl::Import);
    }
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].title, "Сохранение настроек");
    EXPECT_EQ(ReadBytes(settings), mine);
    EXPECT_EQ(session->preferences().StyleMenu, 5);
}

// ---- reset ---------------------------------------------------------------------------------

TEST_F(PrefsWindowTest, ResetAsksAndThenReturnsEverythingToTheDefaults) {
    // Every value written here differs from the defaults, so the reset's effect on each one can be
    // seen.
    writeSettings(settingsText("PrefState=2\r\nStyleMenu=6\r\n",
                               "FontName=DejaVu Serif\r\nFontSize=14\r\n",
                               "[Pref_Edit_Color]\r\nColorData=255\r\n[RecentFiles]\r\nFile1=/x."
                               "hex\r\n"));
    start();
    PreferencesWindow* w = openPrefs();
    // Answering No must leave the face and the file as they were, after a Yes/No question with No
    // as the default.
    prompts.answer(PromptAnswer::No);
    click(PrefsControl::Reset);
    ASSERT_EQ(prompts.messages().size(), 1u);
    const MessageRequest q = prompts.messages()[0];
    EXPECT_EQ(q.title, "Настройки программы");
    EXPECT_EQ(q.text, "Вы уверены что хотите установить все настройки по умолчанию?");
    EXPECT_EQ(q.icon, PromptIcon::Question);
    EXPECT_EQ(q.buttons, PromptButtons::YesNo);
    EXPECT_EQ(q.defaultButton, PromptAnswer::No);
    EXPECT_EQ(styleFont(editor()), "DejaVu Serif");
    EXPECT_FALSE(ReadBytes(settings).empty());

    // Yes empties the file, which is left in place but empty, and reloads the defaults. That means
    // page 0, list entry 3 with kit style 2, and recent slot 1 cleared.
    prompts.answer(PromptAnswer::Yes);
    click(PrefsControl::Reset);
    // The only message is the question; no error box follows.
    EXPECT_EQ(prompts.messages().size(), 2u);
    EXPECT_TRUE(FileExists(settings));
    EXPECT_EQ(ReadBytes(settings), "");
    EXPECT_EQ(styleFont(editor()), "Lucida Console");
    EXPECT_EQ(sci()(B::SCI_STYLEGETSIZE, B::STYLE_DEFAULT), 10);
    EXPECT_EQ(dataColour(editor()), static_cast<long>(kDefaultColors[ColorData]));
    EXPECT_EQ(w->shownPage(), 0);
    EXPECT_EQ(w->styleList()->currentIndex(), 3);
    EXPECT_EQ(session->menuStyleKit().menuStyle(), 2) << "the menus follow the defaults";
    EXPECT_EQ(session->recentFiles().slot(1), "");
    // The reloaded settings equal a default-constructed Preferences.
    EXPECT_EQ(session->preferences(), Preferences());
}

// The file is deleted before the reset, so the reset's delete finds nothing and fails. The error
// box then follows the question, the loaded face is kept, and no file is created again.
TEST_F(PrefsWindowTest, AResetThatCannotDeleteTheFileReloadsNothing) {
    writeSettings(settingsText("", "FontName=DejaVu Serif\r\n"));
    start();
    openPrefs();
    ASSERT_EQ(::unlink(settings.c_str()), 0); // already gone
    prompts.answer(PromptAnswer::Yes).answer(PromptAnswer::Ok);
    click(PrefsControl::Reset);
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[1].title, "Ошибка");
    EXPECT_EQ(prompts.messages()[1].text, "Не удалось удалить файл с настройками!");
    EXPECT_EQ(prompts.messages()[1].icon, PromptIcon::Error);
    EXPECT_EQ(session->preferences().FontName, "DejaVu Serif");
    EXPECT_FALSE(FileExists(settings));
}

// ---- fixed places under wider fonts --------------------------------------------------------

class PrefsLayoutTest : public ::testing::TestWithParam<const char*> {};

// Every text shows whole and no control covers another, whatever font the controls get.
TEST_P(PrefsLayoutTest, NoTextIsCutAndNoControlOverlapsAnother) {
    // The window is built without the main window, on a host with its own settings, recent slots
    // and prompts. The parameter is "interface" for the default font, or a family and size split
    // at the last blank: "A B 11" gives family "A B" at size 11.
    LoadPictures();
    Preferences prefs;
    RecentFileSlots recent;
    ScriptedPrompts prompts;
    QWidget owner;
    PreferencesHost host;
    host.prefs = &prefs;
    host.recent = &recent;
    host.prompts = &prompts;
    const std::string face = GetParam();
    if (face != "interface") {
        const auto blank = face.rfind(' ');
        host.font =
            QFont(QString::fromStdString(face.substr(0, blank)), std::stoi(face.substr(blank + 1)));
    }
    auto* w = new PreferencesWindow(&owner, host);
    // owned is declared after owner, so the window is deleted first and takes itself out of
    // owner's children before owner goes away.
    std::unique_ptr<PreferencesWindow> owned(w);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));

    // Every widget that holds controls: the window, the page frames, the inner frames and the
    // inside of the colour area.
    std::vector<QWidget*> holders = {w};
    for (QGroupBox* frame : w->findChildren<QGroupBox*>())
        holders.push_back(frame);
    // The colour area scrolls. Its inner widget is what holds the colour rows.
    holders.push_back(w->colorArea()->widget());
    for (QWidget* holder : holders) {
        std::vector<QWidget*> controls;
        // Only direct children that have a layout place count as controls, and child windows are
        // skipped.
        for (QWidget* c : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isWindow() && !w->layoutPlace(c).isNull())
                controls.push_back(c);
        }
        for (QWidget* c : controls) {
            const std::string name =
                c->metaObject()->className() + std::string(" ") + c->objectName().toStdString();
            SCOPED_TRACE(name);
            EXPECT_TRUE(holder->rect().contains(c->geometry()));
            // A control may grow wider than its fixed place but must never start further left or
            // be narrower.
            EXPECT_GE(c->x(), w->layoutPlace(c).x());
            EXPECT_GE(c->width(), w->layoutPlace(c).width());
            if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c) ||
                qobject_cast<QLabel*>(c) || qobject_cast<QComboBox*>(c)) {
                // Check boxes, radios, labels and lists must be at least their size hint in both
                // directions.
                EXPECT_GE(c->width(), c->sizeHint().width());
                EXPECT_GE(c->height(), c->sizeHint().height());
            }
            if (auto* button = qobject_cast<QPushButton*>(c); button && !button->text().isEmpty()) {
                // A captioned button must fit its text plus 8 pixels, and be at least one text
                // line high.
                const int text = button->fontMetrics().horizontalAdvance(button->text());
                EXPECT_GE(button->width(), text + 8);
                EXPECT_GE(button->height(), button->fontMetrics().height());
                if (auto* iconButton = qobject_cast<IconButton*>(button)) {
                    // The caption ends at the right; the picture must end before it starts.
                    EXPECT_LE(iconButton->picturePlace().x() + 16, button->width() - 4 - text);
                }
            }
            // Inside a titled frame, below its caption and its frame line.
            if (auto* frame = qobject_cast<QGroupBox*>(holder);
                frame && !frame->title().isEmpty()) {
                // contentsRect leaves out the caption and the frame line.
                EXPECT_TRUE(frame->contentsRect().contains(c->geometry()))
                    << frame->title().toStdString();
            }
            if (auto* frame = qobject_cast<QGroupBox*>(c)) {
                // The caption's rectangle comes from the style in use, as the frame itself would
                // be laid out.
                QStyleOptionGroupBox option;
                option.initFrom(frame);
                option.text = frame->title();
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                const QRect title = frame->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                   QStyle::SC_GroupBoxLabel, frame);
                EXPECT_TRUE(frame->rect().contains(title)) << frame->title().toStdString();
            }
            // Every pair of controls in a holder is checked, each pair from both sides.
            for (QWidget* other : controls) {
                if (other != c) {
                    EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                        << other->metaObject()->className() << " "
                        << other->objectName().toStdString();
                }
            }
        }
    }
    // The tree's items show whole, "Цвета" unfolded.
    for (int i = 0; i < 4; ++i) {
        // Index 1 is replaced by the child of item 1. Each item's left edge plus its text width
        // must fit in the viewport.
        QTreeWidgetItem* item = w->tree()->topLevelItem(std::min(i, 2));
        if (i == 1)
            item = w->tree()->topLevelItem(1)->child(0);
        const QRect r = w->tree()->visualItemRect(item);
        EXPECT_LE(r.left() + w->tree()->fontMetrics().horizontalAdvance(item->text(0)),
                  w->tree()->viewport()->width())
            << item->text(0).toStdString();
    }
    EXPECT_FALSE(w->tree()->horizontalScrollBar()->isVisible());
    // The colour rows fit beside the area's scroll bar.
    EXPECT_GE(w->colorArea()->viewport()->width(), w->colorArea()->widget()->width());
}
INSTANTIATE_TEST_SUITE_P(Fonts, PrefsLayoutTest,
                         ::testing::Values("interface", "DejaVu Serif 11", "DejaVu Sans Mono 13"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // blanks are erased.
                             std::string name = info.param;
                             std::erase(name, ' ');
                             return name;
                         });

// ---- picture buttons -----------------------------------------------------------------------

// A solid 16 x 16 picture in a colour no style uses.
QIcon probePicture() {
    // The picture is drawn in exact magenta so that isProbe can tell it apart from anything a
    // style draws.
    QPixmap p(16, 16);
    p.fill(QColor(255, 0, 255));
    return QIcon(p);
}

bool isProbe(const QImage& image, QPoint at) {
    return image.pixelColor(at) == QColor(255, 0, 255);
}

// A 16 x 16 picture in a 74 x 24 button keeps a 10-pixel margin from the side opposite the text:
// right-aligned text puts it at x 10, and left or centred text at 74 - 10 - 16 = 48. Vertically it
// sits at y 4 = (24 - 16) / 2, or at 3 for top and 5 for bottom alignment.
TEST(IconButton, ThePictureSitsWhereTheTextAlignmentPutsIt) {
    struct Case {
        Qt::Alignment alignment;
        QPoint corner; // for a 74 x 24 button
    } cases[] = {{Qt::AlignRight, {10, 4}},   {Qt::AlignLeft, {48, 4}},
                 {Qt::AlignHCenter, {48, 4}}, {Qt::AlignTop, {29, 3}},
                 {Qt::AlignBottom, {29, 5}},  {Qt::AlignRight | Qt::AlignVCenter, {10, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        IconButton button(QString(), probePicture(), c.alignment);
        button.resize(74, 24);
        const QImage image = button.grab().toImage();
        EXPECT_TRUE(isProbe(image, c.corner));
        EXPECT_TRUE(isProbe(image, c.corner + QPoint(15, 15)));
        // The pixel just left of the top-left corner and the one just right of the bottom-right
        // corner are not the picture, so it is exactly 16 wide at that place.
        EXPECT_FALSE(isProbe(image, c.corner + QPoint(-1, 0)));
        EXPECT_FALSE(isProbe(image, c.corner + QPoint(16, 15)));
    }
}

TEST(IconButton, APushedButtonShiftsThePictureAndADisabledOneEngravesIt) {
    IconButton button(QStringLiteral("Ок      "), probePicture(), Qt::AlignRight);
    button.resize(74, 24);
    // Pressing shifts the picture one pixel right and down: (10, 4) is no longer the picture,
    // while (11, 5) and its new bottom-right corner (26, 20) are.
    button.setDown(true);
    QImage image = button.grab().toImage();
    EXPECT_FALSE(isProbe(image, {10, 4}));
    EXPECT_TRUE(isProbe(image, {11, 5}));
    EXPECT_TRUE(isProbe(image, {26, 20}));

    button.setDown(false);
    image = button.grab().toImage();
    EXPECT_TRUE(isProbe(image, {10, 4}));
    EXPECT_FALSE(isProbe(image, {26, 20}));

    // When disabled, the picture is drawn in the palette's Dark colour at its usual place, with a
    // Light copy one pixel right and down. So (26, 20), outside the dark copy's 10 to 25 range,
    // shows light, and no magenta remains.
    button.setEnabled(false);
    image = button.grab().toImage();
    const QColor dark = button.palette().color(QPalette::Dark);
    const QColor light = button.palette().color(QPalette::Light);
    ASSERT_NE(dark, light);
    EXPECT_EQ(image.pixelColor(10, 4), dark);
    EXPECT_EQ(image.pixelColor(18, 12), dark);
    EXPECT_EQ(image.pixelColor(26, 20), light) << "the light copy shows right of and below";
    EXPECT_FALSE(isProbe(image, {18, 12}));
}

} // namespace
} // namespace kalvo::test
