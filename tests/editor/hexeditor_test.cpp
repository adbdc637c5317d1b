// The editor set-up and the live colouring and marking on real offscreen editor controls.
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hex/hexdiagnostics.h"
#include "prefs/preferences.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <Qsci/qsciscintillabase.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

Preferences testPrefs() {
    Preferences prefs;
    for (int i = 0; i < ColorCount; ++i)
        prefs.Colors[static_cast<std::size_t>(i)].Color = winRgb(10 + i, 20 + i, 30 + i);
    return prefs;
}

// Collects Qt warnings so that a test can insist on none (e.g. repainting during a paint).
std::vector<std::string>& qtWarnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

class HexEditorTest : public testing::Test {
protected:
    void SetUp() override {
        prefs = testPrefs();
        qtWarnings().clear();
    }

    // An editor as a tab gets it: set up, attached, shown.
    std::unique_ptr<B> makeEditor(bool show = true) {
        auto editor = std::make_unique<B>();
        SetupEditorView(editor.get(), prefs);
        AttachHexEditor(editor.get(), prefs, nullptr);
        editor->resize(600, 400);
        if (show) {
            editor->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        }
        return editor;
    }

    static void setText(B* editor, const std::string& text) {
        Sci(editor).ptr(B::SCI_SETTEXT, 0, text.c_str());
    }
    static long length(B* editor) { return Sci{editor}(B::SCI_GETLENGTH); }
    static void colourAll(B* editor) { Sci{editor}(B::SCI_COLOURISE, 0, -1); }
    static bool styledToEnd(B* editor) {
        return Sci{editor}(B::SCI_GETENDSTYLED) >= length(editor);
    }
    static void waitStyled(B* editor) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return styledToEnd(editor); }));
    }
    // Styles of the positions [from, to) as digits.
    static std::string styles(B* editor, long from, long to) {
        std::string out;
        for (long pos = from; pos < to; ++pos)
            out += static_cast<char>('0' + Sci{editor}(B::SCI_GETSTYLEAT, pos));
        return out;
    }
    static std::string lineStyles(B* editor, int line) {
        const Sci sci(editor);
        return styles(editor, sci(B::SCI_POSITIONFROMLINE, line),
                      sci(B::SCI_GETLINEENDPOSITION, line));
    }
    static unsigned markers(B* editor, int line) {
        return static_cast<unsigned>(Sci{editor}(B::SCI_MARKERGET, line));
    }
    // Which lines carry both error markers, as a string of 0 and 1 per line.
    static std::string markedLines(B* editor) {
        std::string out;
        const long count = Sci{editor}(B::SCI_GETLINECOUNT);
        for (int line = 0; line < count; ++line) {
            const unsigned m = markers(editor, line);
            EXPECT_TRUE(m == 0 || m == kErrorMarkerMask) << "line " << line << " mask " << m;
            out += m == kErrorMarkerMask ? '1' : '0';
        }
        return out;
    }
    static void typeText(B* editor, const std::string& text) {
        for (char c : text) {
            QTest::keyClick(editor, c);
            waitStyled(editor);
        }
    }

    Preferences prefs;
};

TEST_F(HexEditorTest, SetupSendsTheSettings) {
    struct Case {
        std::uint8_t autoNum, hexColor, currentLine;
    };
    // 2 is not 1: a hand-edited switch counts as off.
    for (const Case c : {Case{1, 1, 1}, Case{0, 0, 0}, Case{2, 2, 2}}) {
        prefs.AutoNum = c.autoNum;
        prefs.HexColor = c.hexColor;
        prefs.CurrentLineState = c.currentLine;
        prefs.FontSize = 13;
        auto editor = makeEditor(false);
        const Sci sci(editor.get());
        SCOPED_TRACE(testing::Message() << int(c.autoNum) << int(c.hexColor) << int(c.currentLine));
        const bool numbers = c.autoNum == 1, coloured = c.hexColor == 1;
        EXPECT_EQ(sci(B::SCI_GETLEXER), B::SCLEX_CONTAINER);
        EXPECT_EQ(sci(B::SCI_STYLEGETBACK, B::STYLE_DEFAULT), long(prefs.color(ColorBackEdit)));
        EXPECT_EQ(sci(B::SCI_STYLEGETSIZE, HexStyle::Data), 13); // style clear-all spread it
        EXPECT_EQ(sci(B::SCI_STYLEGETBACK, HexStyle::Error), long(prefs.color(ColorBackEdit)));
        EXPECT_EQ(sci(B::SCI_GETMARGINWIDTHN, 0), numbers ? 38 : 0);
        EXPECT_EQ(sci(B::SCI_GETMARGINSENSITIVEN, 0), numbers ? 1 : 0);
        EXPECT_EQ(sci(B::SCI_STYLEGETBACK, B::STYLE_LINENUMBER),
                  long(prefs.color(ColorBackAutoNum)));
        EXPECT_EQ(sci(B::SCI_GETMARGINWIDTHN, 1), 12);
        EXPECT_EQ(sci(B::SCI_GETMARGINSENSITIVEN, 1), 1);
        EXPECT_EQ(sci(B::SCI_GETMARGINWIDTHN, 2), 0);
        EXPECT_EQ(sci(B::SCI_MARKERSYMBOLDEFINED, 9), B::SC_MARK_CIRCLE);
        EXPECT_EQ(sci(B::SCI_MARKERSYMBOLDEFINED, 10), B::SC_MARK_BACKGROUND);
        const ColorIndex fields[] = {ColorStLine, ColorCountByte, ColorAddress, ColorDataType,
                                     ColorData,   ColorKS,        ColorError};
        EXPECT_EQ(sci(B::SCI_STYLEGETFORE, 0), 0);
        for (int style = 1; style <= 7; ++style)
            EXPECT_EQ(sci(B::SCI_STYLEGETFORE, style),
                      coloured ? long(prefs.color(fields[style - 1])) : 0)
                << style;
        EXPECT_EQ(sci(B::SCI_STYLEGETBOLD, HexStyle::Error), coloured ? 1 : 0);
        EXPECT_EQ(sci(B::SCI_GETCARETLINEVISIBLE), c.currentLine == 1 ? 1 : 0);
        if (c.currentLine == 1) {
            EXPECT_EQ(sci(B::SCI_GETCARETLINEBACK), long(prefs.color(ColorBackCurrentLine)));
        }
    }
}

// Lines of short records, n of them with a line end each (n + 1 lines counting the empty last).
std::string records(int n) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * 12);
    for (int i = 0; i < n; ++i)
        text += ":00000001FF\n";
    return text;
}

long marginWidth(B* editor) {
    return Sci{editor}(B::SCI_GETMARGINWIDTHN, kMarginLineNumbers);
}

// Scintilla draws a line number right-aligned, 3 pixels from the margin's right edge.
bool largestNumberFits(B* editor) {
    const Sci sci(editor);
    const std::string largest = std::to_string(sci(B::SCI_GETLINECOUNT));
    return marginWidth(editor) >=
           sci.ptr(B::SCI_TEXTWIDTH, B::STYLE_LINENUMBER, largest.c_str()) + 3;
}

TEST_F(HexEditorTest, LineNumberMarginGrowsAndShrinksWithTheLargestLineNumber) {
    prefs.AutoNum = 1;
    auto editor = makeEditor();
    const Sci sci(editor.get());
    EXPECT_EQ(marginWidth(editor.get()), 38) << "the set-up width is the minimum";

    setText(editor.get(), records(249999)); // line numbers up to 250000
    EXPECT_TRUE(largestNumberFits(editor.get())) << marginWidth(editor.get());
    const long sixDigits = marginWidth(editor.get());
    EXPECT_GT(sixDigits, 38);

    // A typed line end that makes the count a seven-digit number widens it; undo narrows it.
    setText(editor.get(), records(999998)); // 999999 lines
    EXPECT_EQ(marginWidth(editor.get()), sixDigits);
    sci(B::SCI_GOTOPOS, 0);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    ASSERT_EQ(sci(B::SCI_GETLINECOUNT), 1000000);
    EXPECT_TRUE(largestNumberFits(editor.get()));
    EXPECT_GT(marginWidth(editor.get()), sixDigits);
    sci(B::SCI_UNDO);
    EXPECT_EQ(marginWidth(editor.get()), sixDigits);

    // Emptied: back to the minimum, never below it.
    setText(editor.get(), "");
    EXPECT_EQ(marginWidth(editor.get()), 38);
    setText(editor.get(), records(9));
    EXPECT_EQ(marginWidth(editor.get()), 38);

    // Set up again with a larger font: the same digit count is measured again.
    setText(editor.get(), records(249999));
    prefs.FontSize = 20;
    SetupEditorView(editor.get(), prefs);
    EXPECT_TRUE(largestNumberFits(editor.get())) << marginWidth(editor.get());
    EXPECT_GT(marginWidth(editor.get()), sixDigits);

    // Line numbers switched off: no margin, whatever the document.
    prefs.AutoNum = 0;
    SetupEditorView(editor.get(), prefs);
    setText(editor.get(), records(12));
    setText(editor.get(), records(249999));
    FitLineNumberMargin(editor.get());
    EXPECT_EQ(marginWidth(editor.get()), 0);
}

// A document put in whole (the editor's document replaced) reports no change; the loader fits
// the margin itself.
TEST_F(HexEditorTest, LineNumberMarginFitsAReplacedDocumentWhenAsked) {
    prefs.AutoNum = 1;
    auto editor = makeEditor();
    auto source = makeEditor(false);
    setText(source.get(), records(123456));
    const Sci from(source.get());
    const long document = from(B::SCI_GETDOCPOINTER);
    from(B::SCI_ADDREFDOCUMENT, 0, document);
    Sci(editor.get())(B::SCI_SETDOCPOINTER, 0, document);
    Sci(editor.get())(B::SCI_RELEASEDOCUMENT, 0, document);
    ASSERT_EQ(Sci(editor.get())(B::SCI_GETLINECOUNT), 123457);

    FitLineNumberMargin(editor.get());
    EXPECT_TRUE(largestNumberFits(editor.get())) << marginWidth(editor.get());
    const long fitted = marginWidth(editor.get());
    EXPECT_GT(fitted, 38);
    FitLineNumberMargin(editor.get()); // same digit count: nothing changes
    EXPECT_EQ(marginWidth(editor.get()), fitted);
}

// The horizontal scroll bar follows the longest line shown: none for an empty document or short
// records, one as soon as a line wider than the view is shown.
TEST_F(HexEditorTest, HorizontalScrollBarFollowsTheLongestLine) {
    auto editor = makeEditor();
    QScrollBar* bar = editor->horizontalScrollBar();
    auto settled = [&](bool shown) {
        return QTest::qWaitFor([&] { return bar->isVisible() == shown; }, 1000);
    };
    EXPECT_TRUE(settled(false)) << "empty document";
    setText(editor.get(), records(20));
    EXPECT_TRUE(settled(false)) << "short records";
    setText(editor.get(), ":10" + std::string(600, '0') + "\n" + records(3));
    EXPECT_TRUE(settled(true)) << "a line wider than the view";
}

TEST_F(HexEditorTest, LoadedDocumentIsColouredAndMarkedLineByLine) {
    prefs.HEX_HideError = 1;
    auto editor = makeEditor(false);
    // Mixed line ends: each must count as one line, as the control counts them.
    setText(editor.get(), ":00000001FF\r\n  :00000001FE\r:02000000FF40BF\nzz\n\n:020000000030CE");
    colourAll(editor.get());
    ASSERT_TRUE(styledToEnd(editor.get()));
    EXPECT_EQ(lineStyles(editor.get(), 0), "12233334466");
    EXPECT_EQ(lineStyles(editor.get(), 1), "0012233334466");
    EXPECT_EQ(lineStyles(editor.get(), 2), "122333344557566");
    EXPECT_EQ(lineStyles(editor.get(), 3), "72");
    EXPECT_EQ(lineStyles(editor.get(), 5), "122333344555566");
    EXPECT_EQ(markedLines(editor.get()), "011100");

    // The data format is read at each pass: under FFFF the high byte 40 is fine.
    prefs.HEX_DataFormat = 1;
    EXPECT_EQ(markedLines(editor.get()), "011100"); // nothing changes before a restyle
    colourAll(editor.get());
    EXPECT_EQ(lineStyles(editor.get(), 2), "122333344555566");
    EXPECT_EQ(markedLines(editor.get()), "010100");
}

// A line of fewer than 10 characters is its own expected length, whatever its byte-count
// characters say, so its end-of-line characters lie beyond the record.
TEST_F(HexEditorTest, ShortLineEndsWhereItsTextEnds) {
    auto editor = makeEditor(false);
    setText(editor.get(), ":00000000\r\n:10000000\n:00000001FF");
    colourAll(editor.get());
    EXPECT_EQ(styles(editor.get(), 0, 11), "12233334477");
    EXPECT_EQ(styles(editor.get(), 11, 21), "1223333447");
}

TEST_F(HexEditorTest, EmptiedLastLineLosesItsMarkers) {
    auto editor = makeEditor(false);
    setText(editor.get(), ":00000001FF\nxyz");
    colourAll(editor.get());
    ASSERT_EQ(markedLines(editor.get()), "01");
    const Sci sci(editor.get());
    sci(B::SCI_SETSEL, 12, 15);
    sci(B::SCI_CLEAR);
    colourAll(editor.get());
    EXPECT_EQ(markedLines(editor.get()), "00");
}

TEST_F(HexEditorTest, TypingHoldsMarkersBackUntilCaretLeavesLine) {
    for (std::uint8_t hide : {1, 0}) {
        SCOPED_TRACE(int(hide));
        prefs.HEX_HideError = hide;
        auto editor = makeEditor();
        setText(editor.get(), ":00000001FF\n");
        Sci{editor.get()}(B::SCI_DOCUMENTEND);
        editor->setFocus();
        typeText(editor.get(), ":00G");
        // Colours and the red wrong character come at once; markers only without the hide rule.
        EXPECT_EQ(lineStyles(editor.get(), 1), "1227");
        EXPECT_EQ(markedLines(editor.get()), hide ? "00" : "01");
        QTest::keyClick(editor.get(), Qt::Key_Up);
        EXPECT_TRUE(QTest::qWaitFor([&] { return markedLines(editor.get()) == "01"; }));
        EXPECT_EQ(markedLines(editor.get()), "01");
    }
}

TEST_F(HexEditorTest, LineWithoutColonIsMarkedEvenWhileTyped) {
    prefs.HEX_HideError = 1;
    auto editor = makeEditor();
    setText(editor.get(), ":00000001FF\n");
    Sci{editor.get()}(B::SCI_DOCUMENTEND);
    typeText(editor.get(), "12");
    EXPECT_EQ(lineStyles(editor.get(), 1), "72");
    EXPECT_EQ(markedLines(editor.get()), "01");
}

// A caret report with a selection, or with the caret at the very start, re-checks nothing; the
// next plain caret move re-checks the line left.
TEST_F(HexEditorTest, CaretMoveWithSelectionOrToTheStartRechecksNothing) {
    prefs.HEX_HideError = 1;
    auto editor = makeEditor();
    setText(editor.get(), ":00000001FF\n");
    Sci{editor.get()}(B::SCI_DOCUMENTEND);
    editor->setFocus();
    typeText(editor.get(), ":00000001FE");
    ASSERT_EQ(markedLines(editor.get()), "00"); // held back while typed

    QSignalSpy reports(editor.get(), &B::SCN_UPDATEUI);
    const auto moveCaret = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        reports.clear();
        QTest::keyClick(editor.get(), key, modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }));
    };
    moveCaret(Qt::Key_Home, Qt::ControlModifier); // position 0
    EXPECT_EQ(markedLines(editor.get()), "00");
    moveCaret(Qt::Key_Right, Qt::ShiftModifier); // a selection, on the first line
    EXPECT_EQ(markedLines(editor.get()), "00");
    moveCaret(Qt::Key_Right, Qt::NoModifier);
    EXPECT_EQ(markedLines(editor.get()), "01");
}

TEST_F(HexEditorTest, CaretReportFromAnotherEditorRemarksBothLines) {
    prefs.HEX_HideError = 1;
    auto first = makeEditor();
    setText(first.get(), ":00000001FF\n");
    Sci{first.get()}(B::SCI_DOCUMENTEND);
    typeText(first.get(), ":00000001FE");
    ASSERT_EQ(markedLines(first.get()), "00"); // held back while typed

    // The second editor's caret stands at the end of a bad line, so styling held it back too.
    auto second = makeEditor(false);
    setText(second.get(), ":00000001FE\n:00000001FF");
    Sci{second.get()}(B::SCI_GOTOPOS, 11);
    colourAll(second.get());
    ASSERT_EQ(markedLines(second.get()), "00");

    // Showing it (as a tab change does) brings its first caret report.
    first->hide();
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return markedLines(first.get()) == "01"; }));
    EXPECT_EQ(markedLines(second.get()), "10");

    // A closed editor is skipped when another one reports next.
    first.reset();
    auto third = makeEditor();
    setText(third.get(), "bad\n:00000001FF");
    Sci{third.get()}(B::SCI_GOTOPOS, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return markedLines(third.get()) == "10"; }));
}

TEST_F(HexEditorTest, MarkHexLineIgnoresLinesTheEditorDoesNotHold) {
    auto editor = makeEditor(false);
    setText(editor.get(), "bad\nbad");
    for (int line : {-1, 2, 100})
        MarkHexLine(editor.get(), line, prefs);
    EXPECT_EQ(markedLines(editor.get()), "00");
    MarkHexLine(editor.get(), 1, prefs);
    EXPECT_EQ(markedLines(editor.get()), "01");
}

// The open call tip as drawn and where, to compare what two tips show.
struct CallTipShot {
    QPoint at;
    QImage image;
    bool operator==(const CallTipShot&) const = default;
};

CallTipShot callTipShot() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()).contains("CallTip"))
            return {w->pos(), w->grab().toImage()};
    return {};
}

TEST_F(HexEditorTest, ClickOnMarkerShowsTheLineDiagnostic) {
    auto editor = makeEditor();
    setText(editor.get(), ":00000001FF\n:00000001FE\n:0000G001FF");
    waitStyled(editor.get());
    ASSERT_EQ(markedLines(editor.get()), "011");
    const Sci sci(editor.get());
    const auto clickLine = [&](int x, int line) {
        const long pos = sci(B::SCI_POSITIONFROMLINE, line);
        const int y =
            int(sci(B::SCI_POINTYFROMPOSITION, 0, pos)) + int(sci(B::SCI_TEXTHEIGHT, line)) / 2;
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    };

    // The line-number margin swallows the click and nothing is shown.
    clickLine(10, 1);
    EXPECT_EQ(sci(B::SCI_CALLTIPACTIVE), 0);

    struct Case {
        int line;
        std::string text;
    };
    const Case cases[] = {
        {1, std::string(HexMessages::ChecksumMismatch) + "FFH)"},
        {2, std::string(HexMessages::BadChar)},
    };
    for (const auto& c : cases) {
        clickLine(44, c.line);
        ASSERT_EQ(sci(B::SCI_CALLTIPACTIVE), 1) << c.line;
        CallTipShot shown;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(shown = callTipShot()).image.isNull(); }));
        sci(B::SCI_CALLTIPCANCEL);
        ASSERT_TRUE(QTest::qWaitFor([] { return callTipShot().image.isNull(); }));
        sci.ptr(B::SCI_CALLTIPSHOW, sci(B::SCI_POSITIONFROMLINE, c.line), c.text.c_str());
        CallTipShot expected;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(expected = callTipShot()).image.isNull(); }));
        EXPECT_TRUE(shown == expected)
            << "line " << c.line << " at " << shown.at.x() << "," << shown.at.y() << " size "
            << shown.image.width() << "x" << shown.image.height() << " vs " << expected.at.x()
            << "," << expected.at.y() << " size " << expected.image.width() << "x"
            << expected.image.height();
        sci(B::SCI_CALLTIPCANCEL);
        ASSERT_TRUE(QTest::qWaitFor([] { return callTipShot().image.isNull(); }));
    }

    // A click on the good line's empty marker margin shows nothing.
    clickLine(44, 0);
    EXPECT_EQ(sci(B::SCI_CALLTIPACTIVE), 0);
}

TEST_F(HexEditorTest, UndoStepsFollowTheSetting) {
    struct Case {
        std::uint8_t undoRedoState;
        std::vector<std::string> afterEachUndo;
    };
    // A hand-edited 2 is not 1: it counts as off.
    const Case cases[] = {
        {1, {":00000001", ":0000000", ":000000"}}, {0, {":000000"}}, {2, {":000000"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.undoRedoState));
        prefs.UndoRedoState = c.undoRedoState;
        auto editor = makeEditor();
        setText(editor.get(), ":000000");
        const Sci sci(editor.get());
        sci(B::SCI_EMPTYUNDOBUFFER);
        sci(B::SCI_DOCUMENTEND);
        waitStyled(editor.get());
        typeText(editor.get(), "01F");
        const auto text = [&] {
            std::string t(static_cast<std::size_t>(length(editor.get())) + 1, '\0');
            sci.ptr(B::SCI_GETTEXT, t.size(), t.data());
            t.pop_back();
            return t;
        };
        for (const auto& expected : c.afterEachUndo) {
            sci(B::SCI_UNDO);
            waitStyled(editor.get());
            EXPECT_EQ(text(), expected);
        }
        EXPECT_EQ(sci(B::SCI_CANUNDO), 0);
        // Redo must survive the styling passes that follow each undo.
        for (std::size_t i = 0; i < c.afterEachUndo.size(); ++i) {
            sci(B::SCI_REDO);
            waitStyled(editor.get());
        }
        EXPECT_EQ(text(), ":00000001F");
    }
}

// Lines of every kind the colouring tells apart, in random order, with all three line ends.
std::string mixedDocument(int lines, unsigned seed) {
    static const char* const kinds[] = {
        ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00", // good data record
        ":10001000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F01", // wrong checksum
        ":10002000FF3FFF3FFG3FFF3FFF3FFF3FFF3FFF3FF0", // a digit that is none
        ":0E003000FF3FFF3FFF3FFF3FFF3FFF3FFF3F",       // data byte missing
        "  :00000001FF",                               // leading blanks
        "x:00000001FF",                                // junk before the colon
        ":020000040000FA",                             // extended address
        ":0000",                                       // short
        "",                                            // empty
        ":10004000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FBOFF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3"
        "F", // long
        "no record at all",
    };
    static const char* const ends[] = {"\r\n", "\n", "\r"};
    std::mt19937 rng(seed);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += kinds[rng() % std::size(kinds)];
        text += ends[rng() % 3 == 0 ? rng() % 3 : 0];
    }
    return text;
}

std::string allStyles(B* editor) {
    const Sci sci(editor);
    const long length = sci(B::SCI_GETLENGTH);
    // SCI_GETSTYLEDTEXT gives character and style byte pairs, then two zero bytes.
    std::vector<char> cells(static_cast<std::size_t>(2 * length + 2));
    struct {
        long cpMin, cpMax;
        char* text;
    } range{0, length, cells.data()};
    sci.ptr(B::SCI_GETSTYLEDTEXT, 0, &range);
    std::string out;
    for (long k = 0; k < length; ++k)
        out += static_cast<char>('0' + cells[static_cast<std::size_t>(2 * k + 1)]);
    return out;
}

std::vector<unsigned> allMarkers(B* editor) {
    std::vector<unsigned> out;
    const long count = Sci{editor}(B::SCI_GETLINECOUNT);
    for (int line = 0; line < count; ++line)
        out.push_back(static_cast<unsigned>(Sci{editor}(B::SCI_MARKERGET, line)));
    return out;
}

// A jump far down styles the page in view at once and the lines above it later, in slices
// between events; with edits meanwhile, above and below the styled part, the end result is
// that of one full pass over the final text, style for style and marker for marker.
TEST_F(HexEditorTest, ViewFirstStylingEndsAsOneFullPass) {
    auto editor = makeEditor();
    const Sci sci(editor.get());
    setText(editor.get(), mixedDocument(40000, 17u) + "\n");
    QCoreApplication::processEvents(); // the first page is painted and styled
    const long lines = sci(B::SCI_GETLINECOUNT);

    // To the middle as a program moves there, to the end as the user does; the view is then
    // painted at once, without letting any event or timer through.
    for (const bool toEnd : {false, true}) {
        SCOPED_TRACE(toEnd ? "end" : "middle");
        if (toEnd)
            QTest::keyClick(editor.get(), Qt::Key_End, Qt::ControlModifier);
        else
            sci(B::SCI_GOTOLINE, 20000);
        editor->viewport()->repaint();
        const int top = int(sci(B::SCI_GETFIRSTVISIBLELINE));
        ASSERT_GT(top, 10000);
        // The view is styled and marked; the text above it is not yet.
        const long styled = sci(B::SCI_GETENDSTYLED);
        EXPECT_LT(styled, sci(B::SCI_POSITIONFROMLINE, top));
        for (int line = top; line < top + int(sci(B::SCI_LINESONSCREEN)) && line < lines; ++line) {
            const long start = sci(B::SCI_POSITIONFROMLINE, line);
            const long end = sci(B::SCI_GETLINEENDPOSITION, line);
            if (end == start)
                continue;
            const std::string text(
                reinterpret_cast<const char*>(sci(B::SCI_GETRANGEPOINTER, start, end - start)),
                static_cast<std::size_t>(end - start));
            const bool bad =
                CheckHexLine(text, hexDataFormatFromSetting(prefs.HEX_DataFormat)).Flags != 0;
            EXPECT_EQ(markers(editor.get(), line) == kErrorMarkerMask, bad) << "line " << line;
            EXPECT_NE(lineStyles(editor.get(), line), std::string(text.size(), '0'))
                << "line " << line;
        }
    }
    // Edits while the slices run: one in the styled part, one in the part not styled yet.
    sci.ptr(B::SCI_INSERTTEXT, sci(B::SCI_POSITIONFROMLINE, 5), "G");
    const long gapLine = sci(B::SCI_POSITIONFROMLINE, 12000);
    sci(B::SCI_DELETERANGE, gapLine, sci(B::SCI_POSITIONFROMLINE, 12003) - gapLine);
    waitStyled(editor.get());

    std::string text(static_cast<std::size_t>(length(editor.get())) + 1, '\0');
    sci.ptr(B::SCI_GETTEXT, text.size(), text.data());
    text.pop_back();
    // The caret stands on an empty line, so the hide rule holds nowhere.
    ASSERT_EQ(
        sci(B::SCI_GETLINEENDPOSITION, sci(B::SCI_LINEFROMPOSITION, sci(B::SCI_GETCURRENTPOS))),
        sci(B::SCI_GETCURRENTPOS));
    auto reference = makeEditor(false);
    setText(reference.get(), text);
    colourAll(reference.get());
    ASSERT_TRUE(styledToEnd(reference.get()));
    EXPECT_EQ(allStyles(editor.get()), allStyles(reference.get()));
    EXPECT_EQ(allMarkers(editor.get()), allMarkers(reference.get()));
    EXPECT_EQ(qtWarnings(), std::vector<std::string>{});
}

TEST_F(HexEditorTest, LongPassShowsProgressWithoutWarnings) {
    QMainWindow window;
    auto* toolbar = window.addToolBar("tools");
    auto* bar = new QProgressBar;
    toolbar->addWidget(bar)->setVisible(false);
    auto* editor = new B;
    window.setCentralWidget(editor);
    SetupEditorView(editor, prefs);
    AttachHexEditor(editor, prefs, bar);
    window.resize(700, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    struct Seen {
        int value, maximum;
        bool visible;
    };
    std::vector<Seen> seen;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        seen.push_back({value, bar->maximum(), bar->isVisible()});
    });

    std::string text;
    for (int i = 0; i < 200; ++i)
        text += ":00000001FF\r\n";
    setText(editor, text); // 201 lines, the last one empty
    colourAll(editor);
    ASSERT_FALSE(seen.empty());
    for (const auto& s : seen) {
        EXPECT_TRUE(s.visible);
        EXPECT_EQ(s.maximum, 200);
    }
    EXPECT_EQ(seen.back().value, 200);
    EXPECT_FALSE(bar->isVisible());

    // A pass of fewer than 80 lines leaves the bar alone.
    seen.clear();
    Sci{editor}(B::SCI_INSERTTEXT, 0, reinterpret_cast<std::intptr_t>("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sci{editor}(B::SCI_GETENDSTYLED) >= 14; }));
    EXPECT_TRUE(seen.empty());

    // A long pass asked for by painting (as after a jump to the end) shows the bar too.
    setText(editor, text + text);
    Sci{editor}(B::SCI_DOCUMENTEND);
    waitStyled(editor);
    EXPECT_FALSE(seen.empty());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(markedLines(editor), std::string(401, '0'));
    EXPECT_EQ(qtWarnings(), std::vector<std::string>{});
}

} // namespace
} // namespace kalvo

int main(int argc, char** argv) {
    // Nothing here writes files, but keep the user's directories out of reach anyway.
    QTemporaryDir root;
    for (const char* var : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                            "XDG_RUNTIME_DIR"})
        qputenv(var, root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // The offscreen platform's note about size hints is no fault of ours.
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains("propagateSizeHints"))
            kalvo::qtWarnings().push_back(msg.toStdString());
        if (type == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
