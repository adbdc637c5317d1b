// The find bar, the go-to boxes and the tab keys in the running window, driven by real keys.
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "editor/editorfind.h"
#include "find/findbar.h"
#include "find/gotocommands.h"
#include "hex/hexstyling.h"
#include "ui/valuebox.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <cstdio>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::qs;

// A record line with its checksum.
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

class NavigationTest : public test::WindowTest {
protected:
    FindBar& bar() { return window().findBar(); }
    void key(QKeySequence keys) { QTest::keySequence(QApplication::focusWidget(), keys); }
    void setText(const std::string& text) {
        sci().ptr(B::SCI_SETTEXT, 0, text.c_str());
        sci()(B::SCI_EMPTYUNDOBUFFER);
        sci()(B::SCI_SETSAVEPOINT);
        sci()(B::SCI_GOTOPOS, 0);
    }
    long selStart() { return sci()(B::SCI_GETSELECTIONSTART); }
    long selEnd() { return sci()(B::SCI_GETSELECTIONEND); }
    long caret() { return sci()(B::SCI_GETCURRENTPOS); }
    int caretLine() { return int(sci()(B::SCI_LINEFROMPOSITION, std::uintptr_t(caret()))); }
    int caretColumn() { return int(sci()(B::SCI_GETCOLUMN, std::uintptr_t(caret()))); }
    std::string text() { return std::string(EditorText(editor())); }
    bool styledToEnd() { return sci()(B::SCI_GETENDSTYLED) >= sci()(B::SCI_GETLENGTH); }
    std::string markedLines() {
        sci()(B::SCI_COLOURISE, 0, -1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return styledToEnd(); }));
        std::string out;
        for (long line = 0; line < sci()(B::SCI_GETLINECOUNT); ++line)
            out += (sci()(B::SCI_MARKERGET, std::uintptr_t(line)) & kErrorMarkerMask) ? '1' : '0';
        return out;
    }
    // The search typed key by key into the bar opened with Ctrl+F.
    void typeSearch(const char* what) {
        key(QKeySequence(Qt::CTRL | Qt::Key_F));
        ASSERT_TRUE(bar().isVisible());
        ASSERT_TRUE(bar().findField()->hasFocus());
        bar().findField()->clear();
        QTest::keyClicks(bar().findField(), what);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !bar().counting(); }));
    }
};

const char* const kThree = ":10AB\n:10ab\n:10AB\n"; // matches of "10ab" at 1, 7 and 13

TEST_F(NavigationTest, F3AndShiftF3StepThroughMatchesAndWrapWithANote) {
    startActive();
    setText(kThree);
    typeSearch("10ab");
    // Typed from the caret at 0: the first match is selected, all three counted.
    EXPECT_EQ(selStart(), 1);
    EXPECT_EQ(bar().countText(), qs("Совпадений: 3"));

    struct Step {
        QKeySequence keys;
        long start;
        bool wrapNote;
    };
    const QKeySequence f3(Qt::Key_F3), shiftF3(Qt::SHIFT | Qt::Key_F3);
    const Step steps[] = {{f3, 7, false},      {f3, 13, false},     {f3, 1, true},
                          {shiftF3, 13, true}, {shiftF3, 7, false}, {shiftF3, 1, false}};
    for (const Step& s : steps) {
        key(s.keys);
        EXPECT_EQ(selStart(), s.start);
        EXPECT_EQ(selEnd(), s.start + 4);
        EXPECT_EQ(!bar().noteText().isEmpty(), s.wrapNote) << selStart();
    }
    key(f3);
    key(f3);
    key(f3);
    EXPECT_EQ(bar().noteText(), qs(FindText::kWrappedToStart));
    key(shiftF3);
    EXPECT_EQ(bar().noteText(), qs(FindText::kWrappedToEnd));
}

TEST_F(NavigationTest, CaseOptionNarrowsTheMatches) {
    startActive();
    setText(kThree);
    typeSearch("10AB");
    EXPECT_EQ(bar().countText(), qs("Совпадений: 3"));
    bar().matchCaseBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar().counting(); }));
    EXPECT_EQ(bar().countText(), qs("Совпадений: 2"));
    sci()(B::SCI_GOTOPOS, 2);
    key(QKeySequence(Qt::Key_F3));
    EXPECT_EQ(selStart(), 13); // the lower-case one is passed over
    // Matches in view carry the indicator; the lower-case one does not.
    EXPECT_NE(sci()(B::SCI_INDICATORVALUEAT, kFindIndicator, 1), 0);
    EXPECT_EQ(sci()(B::SCI_INDICATORVALUEAT, kFindIndicator, 7), 0);
    EXPECT_NE(sci()(B::SCI_INDICATORVALUEAT, kFindIndicator, 13), 0);
}

TEST_F(NavigationTest, NothingFoundSaysSoAndMovesNothing) {
    startActive();
    setText(kThree);
    sci()(B::SCI_GOTOPOS, 5);
    typeSearch("zz");
    EXPECT_EQ(bar().noteText(), qs(FindText::kNotFound));
    EXPECT_EQ(bar().countText(), qs("Совпадений: 0"));
    EXPECT_EQ(caret(), 5);
}

// Breaking the checksum of two lines by one replace-all: both get the error markers, one undo
// puts text and markers back.
TEST_F(NavigationTest, ReplaceAllIsOneUndoStepAndTheMarkersFollow) {
    startActive();
    const std::string good = record(0, 0, {1, 2, 3, 4}) + record(0, 4, {5, 6, 7, 8}) +
                             record(0, 8, {1, 2, 3, 4}) + record(1, 0, {});
    setText(good);
    ASSERT_EQ(markedLines(), "00000");
    key(QKeySequence(Qt::CTRL | Qt::Key_H));
    ASSERT_TRUE(bar().replaceField()->isVisible());
    bar().findField()->setText("01020304");
    bar().replaceField()->setText("01020305");
    EXPECT_EQ(bar().replaceAll(), 2u);
    EXPECT_EQ(bar().noteText(), qs("Заменено: 2"));
    EXPECT_EQ(markedLines(), "10100");

    sci()(B::SCI_UNDO);
    EXPECT_EQ(text(), good);
    EXPECT_EQ(markedLines(), "00000");
    EXPECT_EQ(sci()(B::SCI_CANUNDO), 0);
    sci()(B::SCI_REDO);
    EXPECT_EQ(markedLines(), "10100");
}

TEST_F(NavigationTest, ReplaceTakesTheSelectedMatchThenGoesOn) {
    startActive();
    setText(kThree);
    key(QKeySequence(Qt::CTRL | Qt::Key_H));
    bar().findField()->setText("10ab");
    bar().replaceField()->setText("X");
    bar().replaceOne(); // nothing selected: finds the first
    EXPECT_EQ(text(), kThree);
    EXPECT_EQ(selStart(), 1);
    bar().replaceOne();
    EXPECT_EQ(text(), ":X\n:10ab\n:10AB\n");
    EXPECT_EQ(selStart(), 4);
}

TEST_F(NavigationTest, CtrlFTakesTheSelectionAndEscapeGivesTheFocusBack) {
    startActive();
    setText(kThree);
    sci()(B::SCI_SETSEL, 7, 11);
    key(QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(bar().findField()->text(), "10ab");
    EXPECT_FALSE(bar().replaceField()->isVisible());
    ASSERT_TRUE(bar().findField()->hasFocus());
    // Typing in the bar, Ctrl+A selects the field's text, not the document.
    key(QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(bar().findField()->selectedText(), "10ab");
    EXPECT_EQ(selStart(), 7);

    QTest::keyClick(bar().findField(), Qt::Key_Escape);
    EXPECT_FALSE(bar().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
    EXPECT_EQ(sci()(B::SCI_INDICATORVALUEAT, kFindIndicator, 1), 0);
}

TEST_F(NavigationTest, GoToLineRefusesLinesThatDoNotExist) {
    startActive();
    setText(kThree); // three lines and the empty fourth
    struct Case {
        const char* value;
        bool taken;
        int line;
    };
    const Case cases[] = {{"0", false, 0}, {"5", false, 0}, {"-1", false, 0},
                          {"x", false, 0}, {"3", true, 2},  {"4", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        sci()(B::SCI_GOTOPOS, 0);
        prompts.clearRecord();
        prompts.enterValue(c.value);
        key(QKeySequence(Qt::CTRL | Qt::Key_G));
        const auto boxes = prompts.valueBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].value.title, GoToText::kLineTitle);
        EXPECT_EQ(boxes[0].valueProblem.empty(), c.taken);
        EXPECT_EQ(caretLine(), c.line);
        EXPECT_EQ(caretColumn(), 0);
    }
}

// Two 64 KiB pages: bytes 0..3 and 0x10000..0x10003; everything between is a hole.
TEST_F(NavigationTest, GoToAddressFollowsTheExtendedAddressRecords) {
    startActive();
    setText(record(4, 0, {0, 0}) + record(0, 0, {1, 2, 3, 4}) + record(4, 0, {0, 1}) +
            record(0, 0, {0x11, 0x12, 0x13, 0x14}) + record(1, 0, {}));
    struct Case {
        const char* value;
        AddressKind kind;
        int line; // -1: refused, the caret stays
        int column;
    };
    const Case cases[] = {
        {"2", AddressKind::Byte, 1, 13},       // before the second 04 record
        {"0x10001", AddressKind::Byte, 3, 11}, // after it
        {"10003h", AddressKind::Byte, 3, 15},
        {"10003H", AddressKind::Byte, 3, 15},
        {"1", AddressKind::ProgramWord, 1, 13}, // word 1 is bytes 2 and 3
        {"8001", AddressKind::ProgramWord, 3, 13},
        {"4", AddressKind::Byte, -1, 0}, // the hole after the first page
        {"FFFF", AddressKind::Byte, -1, 0},
        {"10004", AddressKind::Byte, -1, 0}, // past the last byte
        {"G1", AddressKind::Byte, -1, 0},
        // Doubled in 32 bits this word would be byte 2; no word of a file is that high.
        {"80000001", AddressKind::ProgramWord, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        sci()(B::SCI_GOTOPOS, 0);
        prompts.clearRecord();
        prompts.enterValue(c.value, int(c.kind));
        key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        const auto boxes = prompts.valueBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].value.choices.size(), 2u);
        EXPECT_EQ(boxes[0].valueProblem.empty(), c.line >= 0) << boxes[0].valueProblem;
        EXPECT_EQ(caretLine(), c.line >= 0 ? c.line : 0);
        EXPECT_EQ(caretColumn(), c.line >= 0 ? c.column : 0);
    }
}

// The box proposes the address of the byte under the caret, as hexadecimal digits, read as a
// byte address; off the data bytes it proposes nothing.
TEST_F(NavigationTest, GoToAddressProposesTheCaretsByte) {
    startActive();
    setText(record(4, 0, {0, 0x1F}) + record(0, 0xABC0, {1, 2, 3, 4}) + record(1, 0, {}));
    struct Case {
        int line;
        int column;
        const char* proposal;
    };
    const Case cases[] = {{1, 13, "1FABC2"}, {1, 16, "1FABC3"}, {1, 3, ""}, {0, 9, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposal);
        sci()(B::SCI_GOTOPOS, std::uintptr_t(sci()(B::SCI_POSITIONFROMLINE, c.line) + c.column));
        prompts.clearRecord();
        prompts.cancelValue();
        key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        const auto boxes = prompts.valueBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].value.initial, c.proposal);
        EXPECT_EQ(boxes[0].value.choice, int(AddressKind::Byte));
    }
}

// The real box keeps itself open with the reason until a value is taken.
TEST_F(NavigationTest, TheGoToBoxShowsWhyAValueIsRefused) {
    startActive();
    setText(kThree);
    ValueRequest request;
    request.title = "t";
    request.choices = {"a", "b"};
    request.choice = 1;
    int tries = 0;
    request.apply = [&](const std::string& value, int choice) {
        ++tries;
        EXPECT_EQ(choice, 1);
        return GoToLine(editor(), value);
    };
    ValueBox box(request, &window());
    box.show();
    EXPECT_TRUE(box.choices()[1]->isChecked());
    box.field()->setText("9");
    box.accept();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.problem()->text(), qs(GoToText::kNoSuchLine));
    box.field()->setText("2");
    box.accept();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(caretLine(), 1);
}

// A window manager cuts a title that does not fit beside the window's buttons: both go-to boxes
// are as wide as their titles, whatever their short labels ask for.
TEST_F(NavigationTest, TheGoToBoxesAreAsWideAsTheirTitles) {
    start();
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const int screenWidth = window().screen()->availableGeometry().width();
    for (std::string_view title : {GoToText::kLineTitle, GoToText::kAddressTitle}) {
        ValueRequest request;
        request.title = std::string(title);
        request.label = "1";
        ValueBox box(request, &window());
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        const int buttons = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
        const int needed = QFontMetrics(titleFont).horizontalAdvance(qs(title)) + 2 * buttons;
        EXPECT_GE(box.width(), std::min(needed, screenWidth)) << title;
        EXPECT_LE(box.width(), screenWidth) << title;
    }
}

TEST_F(NavigationTest, TabKeysStepRoundTheTabs) {
    startActive();
    window().dispatcher().dispatch(MenuCommand::New);
    window().dispatcher().dispatch(MenuCommand::New);
    ASSERT_EQ(tabs().count(), 3);
    ASSERT_EQ(tabs().currentIndex(), 2);
    struct Step {
        QKeySequence keys;
        int index;
    };
    const Step steps[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 0},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), 0},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), 2}, // what X11 sends
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), 1},
    };
    for (const Step& s : steps) {
        key(s.keys);
        EXPECT_EQ(tabs().currentIndex(), s.index) << s.keys.toString().toStdString();
        EXPECT_EQ(editor(), tabs().EditorOfTab(s.index));
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));
    }
}

// Ctrl+W, Ctrl+F4 and the middle button close as command 4 does, asking about a modified
// document first.
TEST_F(NavigationTest, CloseKeysAndMiddleClickAskAboutModifiedDocuments) {
    startActive();
    struct Way {
        const char* name;
        std::function<void()> close;
    };
    const Way ways[] = {
        {"Ctrl+W",
         [this] {
             key(QKeySequence(Qt::CTRL | Qt::Key_W));
         }},
        {"Ctrl+F4",
         [this] {
             key(QKeySequence(Qt::CTRL | Qt::Key_F4));
         }},
        {"middle click",
         [this] {
             QTabBar* strip = tabs().tabBar();
             tabs().ShowTab(0); // the click closes the tab under it, not the shown one
             QTest::mouseClick(strip, Qt::MiddleButton, {}, strip->tabRect(1).center());
         }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        window().dispatcher().dispatch(MenuCommand::New);
        ASSERT_EQ(tabs().count(), 2);
        QsciScintillaBase* second = tabs().EditorOfTab(1);
        Sci(second).ptr(B::SCI_ADDTEXT, 1, "x");
        prompts.clearRecord();
        prompts.answer(PromptAnswer::Cancel);
        w.close();
        ASSERT_EQ(prompts.messages().size(), 1u);
        EXPECT_EQ(tabs().count(), 2);
        prompts.answer(PromptAnswer::No);
        w.close();
        EXPECT_EQ(prompts.messages().size(), 2u);
        EXPECT_EQ(tabs().count(), 1);
        EXPECT_NE(tabs().EditorOfTab(0), second);
    }
}

} // namespace
} // namespace kalvo
