// The error search window on real widgets: controls, runs over a real editor, cancel, popup.
#include "editor/sci.h"
#include "hex/hexstyling.h"
#include "scriptedprompts.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"
#include "search/errorsearchwindow.h"
#include "search/searchwindowhost.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <Qsci/qsciscintillabase.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KALVO_FIXTURES) + "/search/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string textOf(QsciScintillaBase* control) {
    const Sci sci(control);
    std::string text(static_cast<std::size_t>(sci(B::SCI_GETLENGTH)) + 1, '\0');
    sci.ptr(B::SCI_GETTEXT, text.size(), text.data());
    text.pop_back();
    return text;
}

void setText(QsciScintillaBase* control, const std::string& text) {
    Sci(control).ptr(B::SCI_SETTEXT, 0, text.c_str());
}

// The two error marker bits of every line, as the engine leaves them on a byte-buffer host.
std::vector<unsigned> errorMarkers(QsciScintillaBase* editor) {
    const Sci sci(editor);
    std::vector<unsigned> marks;
    for (long i = 0; i < sci(B::SCI_GETLINECOUNT); ++i)
        marks.push_back(static_cast<unsigned>(sci(B::SCI_MARKERGET, i)) & kErrorMarkerMask);
    return marks;
}

std::vector<unsigned> errorMarkers(const BufferSearchHost& host) {
    std::vector<unsigned> marks;
    for (int i = 0; i < host.lineCount(); ++i)
        marks.push_back(host.markers(i) & kErrorMarkerMask);
    return marks;
}

class SearchWindowTest : public testing::Test {
protected:
    void SetUp() override {
        owner = std::make_unique<QWidget>();
        owner->resize(640, 480);
        toolButton = new QPushButton("tool", owner.get());
        editor = new QsciScintillaBase(owner.get());
        editor->setGeometry(0, 40, 600, 400);
        owner->show();
    }

    ErrorSearchWindow* open() {
        return ErrorSearchWindow::open(
            owner.get(), [this] { return documentShown ? editor.data() : nullptr; }, prompts,
            prefs);
    }

    // Ticks the boxes and clicks "Поиск..." the way a user does.
    static void search(ErrorSearchWindow* w, bool lines, bool gaps, bool repeats) {
        w->lineByLineBox()->setChecked(lines);
        w->missingLinesBox()->setChecked(gaps);
        w->repeatedLinesBox()->setChecked(repeats);
        QTest::mouseClick(w->searchButton(), Qt::LeftButton);
    }

    ErrorSearchWindow* searchOnce(const std::string& document, bool lines, bool gaps,
                                  bool repeats) {
        setText(editor, document);
        ErrorSearchWindow* w = open();
        search(w, lines, gaps, repeats);
        return w;
    }

    Preferences prefs;
    test::ScriptedPrompts prompts;
    std::unique_ptr<QWidget> owner; // owns the search window, like the main window does
    QPointer<QPushButton> toolButton;
    QPointer<QsciScintillaBase> editor;
    bool documentShown = true;
};

TEST_F(SearchWindowTest, NoTextIsCutAndNoControlOverlapsAnother) {
    ErrorSearchWindow* w = open();
    std::vector<QWidget*> controls;
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            controls.push_back(child);
    }
    // The current-action label as it reads during each check of a run.
    for (std::string_view action :
         {std::string_view(), SearchTexts::LineByLineTitle, SearchTexts::MissingLinesTitle,
          SearchTexts::RepeatedLinesTitle}) {
        SCOPED_TRACE(std::string(action));
        w->currentActionLabel()->setText(QString::fromUtf8(action.data(), action.size()));
        for (QWidget* c : controls) {
            const char* kind = c->metaObject()->className();
            if (qobject_cast<QCheckBox*>(c) || qobject_cast<QLabel*>(c)) {
                EXPECT_GE(c->width(), c->sizeHint().width()) << kind;
            }
            if (auto* label = qobject_cast<QLabel*>(c)) {
                EXPECT_GE(label->contentsRect().width(),
                          label->fontMetrics().horizontalAdvance(label->text()))
                    << label->text().toStdString();
            }
            EXPECT_TRUE(w->rect().contains(c->geometry())) << kind;
            for (QWidget* other : controls) {
                if (other != c) {
                    EXPECT_FALSE(c->geometry().intersects(other->geometry()))
                        << kind << " " << other->metaObject()->className();
                }
            }
        }
    }
}

// It stays above the main window as a dialog does (a plain window falls behind its owner when
// the owner is clicked), keeps its minimise and close buttons and has no maximise button.
TEST_F(SearchWindowTest, StaysAboveItsOwnerLikeADialog) {
    ErrorSearchWindow* w = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(w->windowType() == Qt::Dialog || w->windowType() == Qt::Tool) << w->windowType();
    EXPECT_EQ(w->parentWidget(), owner.get());
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), owner->windowHandle());
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w->isModal()) << "the main window stays usable";
    // A screen reader announces it as a dialog with its title, not as a filler.
    QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(announced, nullptr);
    EXPECT_EQ(announced->role(), QAccessible::Dialog);
    EXPECT_EQ(announced->text(QAccessible::Name), w->windowTitle());
}

// The report starts without a horizontal scroll bar and numbers every line whole, however many
// lines a run writes.
TEST_F(SearchWindowTest, ReportShowsNoEmptyScrollBarAndWholeLineNumbers) {
    ErrorSearchWindow* w = open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QsciScintillaBase* report = w->report();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !report->horizontalScrollBar()->isVisible(); }));

    const Sci sci(report);
    EXPECT_EQ(sci(B::SCI_GETMARGINWIDTHN, 0), 30);
    std::string lines;
    for (int i = 0; i < 123456; ++i)
        lines += "x\n";
    sci.ptr(B::SCI_APPENDTEXT, lines.size(), lines.data());
    const long width = sci(B::SCI_GETMARGINWIDTHN, 0);
    EXPECT_GE(width, sci.ptr(B::SCI_TEXTWIDTH, B::STYLE_LINENUMBER, "123457") + 3);
    setText(report, "");
    EXPECT_EQ(sci(B::SCI_GETMARGINWIDTHN, 0), 30);
}

TEST_F(SearchWindowTest, OpensIdleWithItsControlsAndTheSearchButtonFollowsTheBoxes) {
    ErrorSearchWindow* w = open();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), SearchWindowText::Title);
    // 300 x 280, wider only where a control grown to its text needs it.
    EXPECT_GE(w->width(), 300);
    EXPECT_EQ(w->height(), 280);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w->report()->geometry(), QRect(10, 140, 280, 130));
    EXPECT_EQ(w->lineByLineBox()->text().toStdString(), SearchWindowText::LineByLine);
    EXPECT_EQ(w->missingLinesBox()->text().toStdString(), SearchWindowText::MissingLines);
    EXPECT_EQ(w->repeatedLinesBox()->text().toStdString(), SearchWindowText::RepeatedLines);
    EXPECT_EQ(w->cancelButton()->text().toStdString(), SearchWindowText::Cancel);
    EXPECT_EQ(w->searchButton()->text().toStdString(), SearchWindowText::Search);
    EXPECT_FALSE(w->cancelButton()->isEnabled());
    EXPECT_TRUE(w->currentActionLabel()->text().isEmpty());
    EXPECT_EQ(w->progressBar()->maximum(), 10);
    EXPECT_EQ(w->progressBar()->value(), 0);
    EXPECT_EQ(textOf(w->report()), "");
    EXPECT_EQ(Sci(w->report())(B::SCI_GETCODEPAGE), B::SC_CP_UTF8);

    QCheckBox* boxes[] = {w->lineByLineBox(), w->missingLinesBox(), w->repeatedLinesBox()};
    for (QCheckBox* box : boxes) {
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(w->searchButton()->isEnabled());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        EXPECT_TRUE(w->searchButton()->isEnabled()) << box->text().toStdString();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
        EXPECT_FALSE(w->searchButton()->isEnabled()) << box->text().toStdString();
    }
    // Unchecking one of two leaves it enabled; unchecking the last disables it.
    boxes[0]->setChecked(true);
    boxes[2]->setChecked(true);
    boxes[0]->setChecked(false);
    EXPECT_TRUE(w->searchButton()->isEnabled());
    boxes[2]->setChecked(false);
    EXPECT_FALSE(w->searchButton()->isEnabled());
}

struct GoldenRun {
    const char* report; // fixtures/search/<report>.report
    const char* document;
    bool lines, gaps, repeats;
    std::uint8_t dataFormat;
};

class SearchWindowGolden : public SearchWindowTest,
                           public testing::WithParamInterface<GoldenRun> {};

// The window is one more host of the engine: same report byte for byte, same markers, over the
// editor's CR, LF and CR LF line ends.
TEST_P(SearchWindowGolden, WritesTheEnginesReportAndMarksTheEditor) {
    const GoldenRun& c = GetParam();
    prefs.HEX_DataFormat = c.dataFormat;
    const std::string document = fixture(std::string(c.document) + ".hex");
    setText(editor, document);

    // Stale markers on every other line: good and empty lines must lose them, bad ones keep them.
    const Sci sci(editor);
    BufferSearchHost reference(document);
    for (int i = 0; i < reference.lineCount(); i += 2) {
        sci(B::SCI_MARKERADD, static_cast<std::uintptr_t>(i), kMarkerErrorCircle);
        sci(B::SCI_MARKERADD, static_cast<std::uintptr_t>(i), kMarkerErrorBackground);
        reference.addMarker(i, kMarkerErrorCircle);
        reference.addMarker(i, kMarkerErrorBackground);
    }
    SearchOptions options;
    options.lineByLine = c.lines;
    options.missingLines = c.gaps;
    options.repeatedLines = c.repeats;
    options.dataFormat = hexDataFormatFromSetting(c.dataFormat);
    ErrorSearch::run(options, reference);

    ErrorSearchWindow* w = open();
    search(w, c.lines, c.gaps, c.repeats);

    EXPECT_EQ(textOf(w->report()), fixture(std::string(c.report) + ".report"));
    EXPECT_EQ(textOf(w->report()), reference.report());
    if (c.lines) {
        EXPECT_EQ(errorMarkers(editor), errorMarkers(reference));
    }
    EXPECT_EQ(textOf(editor), document) << "a search never changes the document";
    EXPECT_FALSE(w->cancelButton()->isEnabled());
    EXPECT_EQ(w->progressBar()->value(), 0);
    EXPECT_TRUE(w->currentActionLabel()->text().isEmpty());
    EXPECT_TRUE(prompts.asked().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SearchWindowGolden,
    testing::Values(GoldenRun{"clean", "clean", true, true, true, 0},
                    GoldenRun{"addresses", "addresses", true, true, true, 0},
                    GoldenRun{"repeats", "repeats", true, true, true, 0},
                    GoldenRun{"no-end", "no-end", true, true, true, 0},
                    GoldenRun{"after-end", "after-end", true, true, true, 0},
                    GoldenRun{"one-line", "one-line", true, true, true, 0},
                    GoldenRun{"two-line", "two-line", true, true, true, 0},
                    GoldenRun{"bad-lines-3fff", "bad-lines", true, false, false, 0},
                    GoldenRun{"bad-lines-ffff", "bad-lines", true, false, false, 1}),
    [](const testing::TestParamInfo<GoldenRun>& info) {
        std::string name = info.param.report;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A report of many thousands of lines, handed to the control over many slices of the run, is
// still the engine's report byte for byte, and the line-number margin shows its last number
// whole although the control announces none of the run's insertions.
TEST_F(SearchWindowTest, LongReportOverManySlicesIsTheEnginesReport) {
    std::string document;
    for (int i = 0; i < 400; ++i)
        document += ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00\r\n";
    document += ":00000001FF\r\n";
    setText(editor, document);
    BufferSearchHost reference(document);
    SearchOptions options;
    options.lineByLine = options.repeatedLines = true;
    ErrorSearch::run(options, reference);

    ErrorSearchWindow* w = open();
    w->setPollSlice(std::chrono::milliseconds(1));
    search(w, true, false, true);

    const std::string report = textOf(w->report());
    ASSERT_EQ(report.size(), reference.report().size());
    EXPECT_TRUE(report == reference.report());
    const Sci sci(w->report());
    const std::string widest = std::to_string(sci(B::SCI_GETLINECOUNT));
    EXPECT_GE(sci(B::SCI_GETMARGINWIDTHN, 0),
              sci.ptr(B::SCI_TEXTWIDTH, B::STYLE_LINENUMBER, widest.c_str()));
    // Shown unwrapped while it grew, the report wraps again once the run is over.
    EXPECT_EQ(sci(B::SCI_GETWRAPMODE), B::SC_WRAP_WORD);
    EXPECT_TRUE(sci(B::SCI_GETHSCROLLBAR));
    // A change made by the user afterwards is announced again: the margin follows it.
    const long before = sci(B::SCI_GETMARGINWIDTHN, 0);
    std::string many(1000000, '\n');
    sci.ptr(B::SCI_APPENDTEXT, many.size(), many.data());
    EXPECT_GT(sci(B::SCI_GETMARGINWIDTHN, 0), before);
}

// A report too long to wrap without a wait is shown unwrapped with a horizontal scroll bar, its
// text unchanged; the next report short enough is wrapped again.
TEST_F(SearchWindowTest, AReportTooLongToWrapStaysUnwrapped) {
    std::string repeated;
    for (int i = 0; i < 60; ++i)
        repeated += ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00\r\n";
    ErrorSearchWindow* w = searchOnce(repeated + ":00000001FF\r\n", false, false, true);
    const Sci sci(w->report());
    const long lines = sci(B::SCI_GETLINECOUNT);
    ASSERT_GT(lines, 1770); // a line for each of the 60 * 59 / 2 pairs
    EXPECT_EQ(sci(B::SCI_GETWRAPMODE), B::SC_WRAP_WORD);
    const std::string wrapped = textOf(w->report());

    w->setWrapLimit(lines - 1);
    search(w, false, false, true);
    EXPECT_EQ(sci(B::SCI_GETWRAPMODE), B::SC_WRAP_NONE);
    EXPECT_TRUE(sci(B::SCI_GETHSCROLLBAR));
    EXPECT_TRUE(textOf(w->report()) == wrapped) << "the same report";

    setText(editor, ":00000001FF\r\n");
    search(w, true, false, true);
    EXPECT_EQ(sci(B::SCI_GETWRAPMODE), B::SC_WRAP_WORD);
}

// The window reads the editor's own bytes through a line index of its own; it must split lines
// exactly as the editor does, whatever mix of line ends the text has.
TEST_F(SearchWindowTest, ReadsLinesAsTheEditorSplitsThem) {
    const std::string cases[] = {
        "",
        "abc",
        "a\nb",
        "a\r\nb\r\n",
        "a\rb",
        "a\n\rb",
        "\r\r\n\n",
        "\r\r\r",
        "x\r",
        std::string("a\0b\r\nc", 6),
        ":00000001FF\r\n  :00000001FE\r:02000000FF40BF\nzz\n\n:020000000030CE",
    };
    ErrorSearchWindow* w = open();
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        Sci(editor).ptr(B::SCI_SETTEXT, 0, "");
        Sci(editor).ptr(B::SCI_APPENDTEXT, bytes.size(), bytes.data());
        BufferSearchHost reference(bytes);
        CancelPoll poll(w->cancelButton());
        WindowSearchHost host(
            editor, {w->report(), w->progressBar(), w->currentActionLabel(), w->cancelButton(), w},
            prompts, poll);
        ASSERT_EQ(host.lineCount(), reference.lineCount());
        std::string scratch;
        for (int line = 0; line < reference.lineCount(); ++line)
            EXPECT_EQ(std::string(host.lineView(line, scratch)), reference.lineText(line))
                << "line " << line;
    }
}

// What the engine writes when its first poll stops it, for the same document and checks.
std::string reportCancelledAtFirstPoll(const std::string& document) {
    BufferSearchHost host(document);
    host.setCancelAtPoll(1);
    SearchOptions all;
    all.lineByLine = all.missingLines = all.repeatedLines = true;
    ErrorSearch::run(all, host);
    return host.report();
}

TEST_F(SearchWindowTest, CancelStopsTheRunAndEverythingElseIsSwallowed) {
    const std::string document = fixture("addresses.hex");
    ErrorSearchWindow* w = open();
    w->setPollSlice(std::chrono::milliseconds(0)); // look at the queue at every poll
    int toolClicks = 0;
    QObject::connect(toolButton, &QPushButton::clicked, [&] { ++toolClicks; });
    QSignalSpy started(w, &ErrorSearchWindow::runStarted);

    bool cancelWasEnabled = false;
    int paintsDuringRun = 0;
    struct PaintCounter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            *count += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.count = &paintsDuringRun;

    QTimer::singleShot(0, w, [&] {
        cancelWasEnabled = w->cancelButton()->isEnabled();
        w->installEventFilter(&counter);
        w->update();
        QTest::mouseClick(toolButton, Qt::LeftButton); // a menu or toolbar command
        QTest::mouseClick(w->searchButton(), Qt::LeftButton);
        QTest::keyClicks(editor, "XYZ"); // typing into the document under the check
        w->close();
        owner->close();
        QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    });
    setText(editor, document);
    w->lineByLineBox()->setChecked(true);
    w->missingLinesBox()->setChecked(true);
    w->repeatedLinesBox()->setChecked(true);
    QTest::mouseClick(w->searchButton(), Qt::LeftButton);
    w->removeEventFilter(&counter);

    EXPECT_TRUE(cancelWasEnabled);
    EXPECT_GT(paintsDuringRun, 0) << "the window repaints during a run";
    const std::string report = textOf(w->report());
    EXPECT_EQ(report, reportCancelledAtFirstPoll(document));
    const std::string tail = std::string(SearchTexts::Cancelled) +
                             std::string(SearchTexts::ClosingRule) +
                             std::string(SearchTexts::Finished);
    EXPECT_TRUE(report.ends_with(tail)) << report;
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(toolClicks, 0);
    EXPECT_EQ(textOf(editor), document);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(owner->isVisible());
    EXPECT_EQ(ErrorSearchWindow::instance(), w);
    EXPECT_FALSE(w->cancelButton()->isEnabled());
    EXPECT_FALSE(w->isRunning());

    // Once idle, input works again.
    QTest::mouseClick(toolButton, Qt::LeftButton);
    EXPECT_EQ(toolClicks, 1);
}

// Something still running during a search (a file handed over by a second start) may change or
// close the document; the run then stops rather than read another document or a dead control.
TEST_F(SearchWindowTest, RunStopsWhenItsDocumentChangesOrGoes) {
    const std::string document = fixture("addresses.hex");
    const std::string tail = std::string(SearchTexts::Cancelled) +
                             std::string(SearchTexts::ClosingRule) +
                             std::string(SearchTexts::Finished);
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "editor destroyed" : "text inserted");
        ErrorSearchWindow* w = open();
        w->setPollSlice(std::chrono::milliseconds(0));
        QTimer::singleShot(0, w, [&] {
            if (destroy)
                delete editor.data();
            else
                Sci(editor).ptr(B::SCI_INSERTTEXT, 0, ":00000001FF\n");
        });
        setText(editor, document);
        w->lineByLineBox()->setChecked(true);
        QTest::mouseClick(w->searchButton(), Qt::LeftButton);
        const std::string report = textOf(w->report());
        EXPECT_TRUE(report.ends_with(tail)) << report;
        EXPECT_NE(report.find(SearchTexts::LineByLineHeader), std::string::npos);
    }
}

TEST_F(SearchWindowTest, TheCommandRestoresTheOneWindowWithItsBoxesAndReport) {
    ErrorSearchWindow* w = searchOnce(fixture("addresses.hex"), false, true, false);
    const std::string report = textOf(w->report());
    ASSERT_NE(report, "");
    w->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isMinimized(); }));

    EXPECT_EQ(open(), w);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isMinimized(); }));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->lineByLineBox()->isChecked());
    EXPECT_TRUE(w->missingLinesBox()->isChecked());
    EXPECT_FALSE(w->repeatedLinesBox()->isChecked());
    EXPECT_TRUE(w->searchButton()->isEnabled());
    EXPECT_EQ(textOf(w->report()), report);

    // Closed and opened again: a new window, empty and unchecked.
    QPointer<ErrorSearchWindow> old = w;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(ErrorSearchWindow::instance(), nullptr);
    ErrorSearchWindow* again = open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }));
    EXPECT_EQ(ErrorSearchWindow::instance(), again);
    EXPECT_FALSE(again->missingLinesBox()->isChecked());
    EXPECT_EQ(textOf(again->report()), "");
}

// The line a report line names first, for each kind of finding the report writes.
TEST(ReportNamedLine, ReadsTheFirstLineEachFindingNames) {
    const struct {
        const char* line;
        std::optional<long> named;
    } cases[] = {
        {"    В строке 12 ошибка \"В строке не найдено двоеточие\"", 12},
        {"    Нарушена последовательность адресов в строках 7, 8", 7},
        {"    Адрес в строке 3 больше чем в строке 4", 3},
        {"    Данные в строках 40 и 2 одинаковы", 40},
        {"Строка 9 находится после признака конца файла", 9},
        {"**** Построчная проверка ****", std::nullopt},
        {"При проверке найдено 6 ошибок", std::nullopt},
        {"    В строке ошибка", std::nullopt},
        {"    В строке 0 ошибка", std::nullopt},
        {"    В строке 99999999999999999999 ошибка", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportNamedLine(c.line), c.named) << c.line;
}

// A double click on a finding shows its line in the document the report belongs to, even when
// another tab is in front by then; the report and the window's title stay as they are, and the
// report's document is named above it.
TEST_F(SearchWindowTest, DoubleClickOnAFindingGoesToItsLineInTheReportsDocument) {
    std::vector<QsciScintillaBase*> shownTabs;
    const std::string path = "/home/user/платы/прошивка.hex";
    ReportDocumentTabs tabs;
    tabs.path = [&](QsciScintillaBase* e) {
        return e == editor ? path : std::string();
    };
    tabs.title = [](QsciScintillaBase*) {
        return std::string("прошивка.hex");
    };
    tabs.show = [&](QsciScintillaBase* e) {
        shownTabs.push_back(e);
    };

    setText(editor, fixture("addresses.hex"));
    ErrorSearchWindow* w = open();
    w->setDocumentTabs(tabs);
    search(w, true, true, false);
    EXPECT_EQ(w->windowTitle().toStdString(), SearchWindowText::Title);
    EXPECT_EQ(w->documentLabel()->text().toStdString(), "прошивка.hex");
    EXPECT_EQ(w->documentLabel()->toolTip().toStdString(), path);
    EXPECT_EQ(w->reportDocument(), editor.data());

    // Another tab comes in front (none with a document); the report still belongs to the
    // searched document.
    documentShown = false;
    const std::string report = textOf(w->report());
    const Sci sci(editor);
    const Sci rep(w->report());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (const std::string needle : {"    Адрес в строке 3 больше", "    В строке 11 ошибка"}) {
        SCOPED_TRACE(needle);
        const std::size_t at = report.find(needle);
        ASSERT_NE(at, std::string::npos);
        const long line = rep(B::SCI_LINEFROMPOSITION, static_cast<long>(at));
        rep(B::SCI_GOTOLINE, line);
        const long middle = static_cast<long>(at) + 8;
        const QPoint point(static_cast<int>(rep(B::SCI_POINTXFROMPOSITION, 0, middle)) + 2,
                           static_cast<int>(rep(B::SCI_POINTYFROMPOSITION, 0, middle)) + 4);
        sci(B::SCI_GOTOPOS, 0);
        shownTabs.clear();
        // What the window system delivers for a double click: a click, then the second press.
        QTest::mouseClick(w->report()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(w->report()->viewport(), Qt::LeftButton, {}, point);
        const long named = needle.find("11") != std::string::npos ? 11 : 3;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sci(B::SCI_LINEFROMPOSITION, sci(B::SCI_GETCURRENTPOS)) == named - 1; }));
        EXPECT_EQ(sci(B::SCI_GETCURRENTPOS), sci(B::SCI_POSITIONFROMLINE, named - 1));
        EXPECT_EQ(shownTabs, std::vector<QsciScintillaBase*>{editor.data()});
    }
    EXPECT_EQ(textOf(w->report()), report);

    // Lines that name none move nothing; neither does a finding once its document is gone.
    const long header =
        rep(B::SCI_LINEFROMPOSITION, static_cast<long>(report.find(SearchTexts::LineByLineHeader)));
    sci(B::SCI_GOTOPOS, 0);
    EXPECT_FALSE(w->goToReportLine(header));
    EXPECT_FALSE(w->goToReportLine(-1));
    EXPECT_FALSE(w->goToReportLine(rep(B::SCI_GETLINECOUNT)));
    EXPECT_EQ(sci(B::SCI_GETCURRENTPOS), 0);
    const long finding =
        rep(B::SCI_LINEFROMPOSITION, static_cast<long>(report.find("    В строке 9")));
    EXPECT_TRUE(w->goToReportLine(finding));
    EXPECT_EQ(sci(B::SCI_LINEFROMPOSITION, sci(B::SCI_GETCURRENTPOS)), 8);
    delete editor.data();
    EXPECT_EQ(w->reportDocument(), nullptr);
    EXPECT_FALSE(w->goToReportLine(finding));
}

TEST_F(SearchWindowTest, ReportPopupOffersCopyOnlyWithASelection) {
    ErrorSearchWindow* w = searchOnce(fixture("addresses.hex"), true, false, false);
    QMenu* menu = w->reportMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "Копировать");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text().toStdString(), "Выделить всё");
    const Sci report(w->report());

    QWidget* viewport = w->report()->viewport();
    report(B::SCI_SETEMPTYSELECTION, 5);
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(120, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[2]->isEnabled());
    menu->hide();

    report(B::SCI_SETSEL, 1, 5);
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(120, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_TRUE(items[0]->isEnabled());
    menu->hide();

    // A left click shows nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(120, 30));
    EXPECT_FALSE(menu->isVisible());

    const std::string text = textOf(w->report());
    const long header = static_cast<long>(text.find(SearchTexts::LineByLineHeader));
    ASSERT_GE(header, 0);
    report(B::SCI_SETSEL, header, header + 30);
    items[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              text.substr(static_cast<std::size_t>(header), 30));
    items[2]->trigger();
    EXPECT_EQ(report(B::SCI_GETSELECTIONSTART), 0);
    EXPECT_EQ(report(B::SCI_GETSELECTIONEND), report(B::SCI_GETLENGTH));
}

// The main window hands in popup menu 3 from its command table; the window sets its item.
TEST_F(SearchWindowTest, UsesTheMenuItHasBeenGiven) {
    auto* menu = new QMenu(owner.get());
    QAction* copy = menu->addAction("copy");
    ErrorSearchWindow* w = ErrorSearchWindow::open(
        owner.get(), [this] { return editor.data(); }, prompts, prefs, ReportPopup{menu, copy});
    EXPECT_EQ(w->reportMenu(), menu);
    setText(w->report(), "report");
    QTest::mouseClick(w->report()->viewport(), Qt::RightButton, {}, QPoint(60, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    EXPECT_FALSE(copy->isEnabled());
    menu->hide();
}

TEST_F(SearchWindowTest, NoDocumentGivesTheWarningAndKeepsTheReport) {
    documentShown = false;
    ErrorSearchWindow* w = open();
    setText(w->report(), "earlier report");
    prompts.answer(PromptAnswer::Ok);
    w->repeatedLinesBox()->setChecked(true);
    QTest::mouseClick(w->searchButton(), Qt::LeftButton);

    const std::vector<MessageRequest> boxes = prompts.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Kalvo v 1.2");
    EXPECT_EQ(boxes[0].text, "Произошла ошибка при выполнении операции!");
    EXPECT_EQ(boxes[0].icon, PromptIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(textOf(w->report()), "earlier report");
    EXPECT_FALSE(w->cancelButton()->isEnabled());
    EXPECT_FALSE(w->isRunning());
}

} // namespace
} // namespace kalvo
