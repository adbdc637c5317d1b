// A monkey on the main window: from a fixed seed, thousands of random steps through the real
// widgets (commands, typing, caret moves, files opened and tabs closed, error searches that are
// cancelled or not), every box and dialog answered at random. Nothing may crash or, in the
// sanitizer build, leave a report. KALVO_MONKEY_SEED and KALVO_MONKEY_STEPS replay or lengthen
// a run; the seed is printed first.
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "search/errorsearchwindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace kalvo::test {
namespace {

using B = QsciScintillaBase;

// Answers every prompt with one of the buttons it offers, picks files from a fixed set.
class MonkeyPrompts : public Prompts {
public:
    MonkeyPrompts(std::mt19937& rng, std::vector<std::string> files, std::string saveDir)
        : m_rng(rng), m_files(std::move(files)), m_saveDir(std::move(saveDir)) {}

    PromptAnswer message(const MessageRequest& request) override {
        ++asked;
        switch (request.buttons) {
        case PromptButtons::Ok:
            return PromptAnswer::Ok;
        case PromptButtons::OkCancel:
            return pick({PromptAnswer::Ok, PromptAnswer::Cancel});
        case PromptButtons::YesNo:
            return pick({PromptAnswer::Yes, PromptAnswer::No});
        case PromptButtons::YesNoCancel:
            return pick({PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Cancel});
        }
        return request.defaultButton;
    }

    FileDialogResult fileDialog(const FileDialogRequest& request) override {
        ++asked;
        FileDialogResult result;
        if (m_rng() % 4 == 0)
            return result; // cancelled
        if (request.kind == FileDialogKind::SaveFile) {
            // Mostly a fresh name; now and then the folder itself, which cannot be written.
            result.paths.push_back(m_rng() % 5 == 0 ? m_saveDir
                                                    : m_saveDir + "/saved-" +
                                                          std::to_string(m_rng() % 6) + ".hex");
            return result;
        }
        const int count = request.kind == FileDialogKind::OpenFiles ? 1 + m_rng() % 3 : 1;
        for (int k = 0; k < count; ++k)
            result.paths.push_back(m_files[m_rng() % m_files.size()]);
        return result;
    }

    std::optional<WinColor> chooseColor(const ColorRequest&) override { return std::nullopt; }
    std::optional<FontChoice> chooseFont(const FontRequest&) override { return std::nullopt; }
    void beep(BeepKind) override {}
    bool askValue(const ValueRequest& request) override {
        ++asked;
        // A number now and then, junk otherwise; a value the box refuses leaves it cancelled.
        const std::string value = m_rng() % 3 == 0 ? "zz" : std::to_string(m_rng() % 200);
        return request.apply && request.apply(value, static_cast<int>(m_rng() % 2)).empty();
    }
    std::optional<std::vector<int>> chooseOptions(const OptionsRequest& request) override {
        ++asked;
        if (m_rng() % 4 == 0)
            return std::nullopt;
        std::vector<int> chosen;
        for (const OptionGroup& group : request.groups)
            chosen.push_back(static_cast<int>(m_rng() % group.options.size()));
        return chosen;
    }
    std::optional<int> chooseFromList(const ListRequest& request) override {
        ++asked;
        if (request.items.empty() || m_rng() % 4 == 0)
            return std::nullopt;
        return static_cast<int>(m_rng() % request.items.size());
    }

    int asked = 0;

private:
    PromptAnswer pick(std::initializer_list<PromptAnswer> answers) {
        return answers.begin()[m_rng() % answers.size()];
    }

    std::mt19937& m_rng;
    std::vector<std::string> m_files;
    std::string m_saveDir;
};

unsigned envNumber(const char* name, unsigned fallback) {
    const char* value = std::getenv(name);
    return value && *value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : fallback;
}

class MonkeyTest : public ::testing::TestWithParam<unsigned> {
protected:
    MonkeyTest() : seed(envNumber("KALVO_MONKEY_SEED", GetParam())) {
        rng.seed(seed);
        std::printf("monkey seed %u (KALVO_MONKEY_SEED=%u replays this run)\n", seed, seed);
        std::fflush(stdout);
    }

    // Files of every kind a user may open: good, damaged, binary, empty, long lines, missing.
    // Copies, since the monkey saves over what it opened.
    std::vector<std::string> fixtureFiles() {
        const std::string fixtures = KALVO_FIXTURES;
        std::vector<std::string> files;
        for (const char* name :
             {"search/clean.hex", "search/bad-lines.hex", "search/repeats.hex",
              "search/addresses.hex", "search/no-end.hex", "docs/zero_bytes.hex"}) {
            std::string bytes;
            EXPECT_TRUE(ReadBytes(fixtures + "/" + name, bytes)) << name;
            files.push_back(dir.file(std::to_string(files.size()) + ".hex"));
            EXPECT_TRUE(WriteBytes(files.back(), bytes));
        }
        files.push_back(dir.file("missing.hex"));
        std::string binary;
        for (int k = 0; k < 4096; ++k)
            binary += static_cast<char>(rng() % 256);
        files.push_back(dir.file("binary.hex"));
        EXPECT_TRUE(WriteBytes(files.back(), binary));
        files.push_back(dir.file("long-line.hex"));
        EXPECT_TRUE(WriteBytes(files.back(), std::string(70000, 'A') + "\r\n:00000001FF\r"));
        files.push_back(dir.file("nul-cr.hex"));
        std::string nulCr = ":0000" + std::string(1, '\0') + "0001FF\r\r\n";
        nulCr += '\0';
        EXPECT_TRUE(WriteBytes(files.back(), nulCr + "\r"));
        return files;
    }

    QsciScintillaBase* editor() { return session->window()->tabs().CurrentEditor(); }

    void typeKey() {
        QsciScintillaBase* e = editor();
        if (!e)
            return;
        static const char typed[] = ":0123456789ABCDEFabcdefGx ;\t";
        switch (rng() % 6) {
        case 0:
            QTest::keyClick(e, Qt::Key_Return);
            break;
        case 1: { // a NUL character, as a key event carrying it
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0)));
            QApplication::sendEvent(e, &press);
            break;
        }
        case 2:
            QTest::keyClick(e, Qt::Key_Backspace);
            break;
        default:
            QTest::keyClick(e, typed[rng() % (sizeof typed - 1)]);
            break;
        }
    }

    void moveCaret() {
        QsciScintillaBase* e = editor();
        if (!e)
            return;
        static const Qt::Key keys[] = {Qt::Key_Left,   Qt::Key_Right,    Qt::Key_Up,
                                       Qt::Key_Down,   Qt::Key_Home,     Qt::Key_End,
                                       Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Delete};
        const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier,
                                              Qt::ControlModifier};
        if (rng() % 5 == 0) {
            const Sci sci(e);
            const long length = sci(B::SCI_GETLENGTH);
            sci(B::SCI_GOTOPOS, length > 0 ? static_cast<long>(rng() % (length + 1)) : 0);
            return;
        }
        QTest::keyClick(e, keys[rng() % std::size(keys)], mods[rng() % std::size(mods)]);
    }

    void clickEditor() {
        QsciScintillaBase* e = editor();
        if (!e)
            return;
        QWidget* view = e->viewport();
        const QPoint at(static_cast<int>(rng() % std::max(1, view->width())),
                        static_cast<int>(rng() % std::max(1, view->height())));
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    }

    void runCommand() {
        std::vector<int> ids;
        for (const CommandSpec& c : CommandTable()) {
            // Exit ends the run and comes last; the context menu would wait for a click.
            if (c.id != MenuCommand::Exit && c.id != MenuCommand::ContextMenu)
                ids.push_back(c.id);
        }
        for (int id = MenuCommand::RecentFirst; id <= MenuCommand::RecentLast; ++id)
            ids.push_back(id);
        const int id = ids[rng() % ids.size()];
        if (trace)
            std::fprintf(stderr, "command %d\n", id);
        if (QAction* action = session->window()->commands().menuAction(id); action && rng() % 2)
            action->trigger();
        else
            session->window()->dispatcher().dispatch(id);
    }

    // The search window, as a user drives it: tick boxes, run, and maybe cancel mid-run.
    void errorSearch() {
        session->window()->dispatcher().dispatch(MenuCommand::ErrorSearch);
        ErrorSearchWindow* w = ErrorSearchWindow::instance();
        if (!w)
            return;
        w->setPollSlice(std::chrono::milliseconds(0));
        w->lineByLineBox()->setChecked(rng() % 2);
        w->missingLinesBox()->setChecked(rng() % 2);
        w->repeatedLinesBox()->setChecked(rng() % 2);
        if (rng() % 2) {
            QTimer::singleShot(0, w, [w] { QTest::mouseClick(w->cancelButton(), Qt::LeftButton); });
        }
        QTest::mouseClick(w->searchButton(), Qt::LeftButton);
        EXPECT_FALSE(w->isRunning());
        searches += w->searchButton()->isEnabled();
        if (rng() % 3 == 0)
            w->close();
    }

    unsigned seed;
    int searches = 0; // runs the search button could start
    bool trace = false;
    std::mt19937 rng;
    ScratchDir dir;
    std::string settings = dir.file("OrvaneToPIC.ini");
    std::unique_ptr<Session> session;
};

TEST_P(MonkeyTest, ThousandsOfRandomStepsThroughTheMainWindow) {
    MonkeyPrompts prompts(rng, fixtureFiles(), dir.path());
    session = std::make_unique<Session>(prompts, settings);
    ASSERT_TRUE(session->start({}));
    QApplication::setActiveWindow(session->window());

    const unsigned steps = envNumber("KALVO_MONKEY_STEPS", 3000);
    trace = envNumber("KALVO_MONKEY_TRACE", 0) != 0; // one line per step, to find the culprit
    for (unsigned step = 0; step < steps; ++step) {
        const unsigned kind = rng() % 100;
        if (trace)
            std::fprintf(stderr, "step %u kind %u\n", step, kind);
        if (kind < 40)
            typeKey();
        else if (kind < 60)
            moveCaret();
        else if (kind < 68)
            clickEditor();
        else if (kind < 97)
            runCommand();
        else
            errorSearch();
        QCoreApplication::processEvents();
        ASSERT_FALSE(session->exited()) << "step " << step << ", seed " << seed;
        // Every command leaves a window with a tab whose editor is the current one.
        ASSERT_GE(session->window()->tabs().count(), 1) << "step " << step << ", seed " << seed;
    }
    // Exit, answering its questions at random until it goes through.
    for (int tries = 0; tries < 50 && !session->exited(); ++tries)
        session->window()->dispatcher().dispatch(MenuCommand::Exit);
    EXPECT_TRUE(session->exited());
    std::printf("monkey: %u steps, %d prompts answered, %d error searches\n", steps, prompts.asked,
                searches);
    EXPECT_GT(prompts.asked, 0);
    EXPECT_GT(searches, 0);
}

// Seed 2 once crashed in paint: a long styling pass that Scintilla asked for from its paint
// repainted the progress bar at once, which flushed the window under the editor's open painter.
INSTANTIATE_TEST_SUITE_P(Seeds, MonkeyTest, ::testing::Values(20261215u, 2u));

} // namespace
} // namespace kalvo::test
