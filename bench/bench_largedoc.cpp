// A large document in the whole program: the real main window opens a 1,000,000-line file, the
// user presses Ctrl+End, and we measure how soon the last page shows coloured and marked, how
// long input waited at most, the CPU time until the whole file is styled and the memory it
// takes; a screen reader's burst of queries right after the jump against the same burst on the
// settled window; beside it the colouring handler alone on the same document, in the same run.
#include "app/mainwindow.h"
#include "app/session.h"
#include "benchsupport.h"
#include "docs/tablist.h"
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hex/hexline.h"
#include "hex/hexstyling.h"
#include "hexgen.h"
#include "prefs/preferences.h"
#include "search/errorsearchwindow.h"
#include "ui/prompts.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using B = QsciScintillaBase;
using kalvo::Sci;

int lineCount() {
    const char* env = std::getenv("KALVO_BENCH_LINES");
    return env && *env ? std::atoi(env) : 1000000;
}

std::string generate() {
    return kalvo::GeneratePicHex(lineCount(), 0.01, 20240601u);
}

// Set in a child process: the parent's file.
std::string g_givenPath;

// The document lives on disk only, so that the program's own memory is what is measured.
const std::string& documentPath() {
    if (!g_givenPath.empty())
        return g_givenPath;
    static const std::string path = kalvo::WriteBenchFile("large", generate());
    return path;
}

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Every line in view ends in a field style and carries the error markers exactly when bad.
bool lastPageReady(B* editor, kalvo::HexDataFormat format) {
    const Sci sci(editor);
    const long lines = sci(B::SCI_GETLINECOUNT);
    const long top = sci(B::SCI_DOCLINEFROMVISIBLE, sci(B::SCI_GETFIRSTVISIBLELINE));
    const long onScreen = sci(B::SCI_LINESONSCREEN);
    if (top + onScreen < lines - 1)
        return false; // the view has not reached the end yet
    std::string text;
    for (long line = top; line < lines; ++line) {
        const long start = sci(B::SCI_POSITIONFROMLINE, line);
        const long end = sci(B::SCI_GETLINEENDPOSITION, line);
        if (end <= start)
            continue;
        if (sci(B::SCI_GETSTYLEAT, end - 1) == 0)
            return false;
        text.assign(reinterpret_cast<const char*>(sci(B::SCI_GETRANGEPOINTER, start, end - start)),
                    static_cast<std::size_t>(end - start));
        const bool bad = kalvo::CheckHexLine(text, format).Flags != 0;
        const bool marked =
            (static_cast<unsigned>(sci(B::SCI_MARKERGET, line)) >> kalvo::kMarkerErrorCircle) & 1;
        if (bad != marked)
            return false;
    }
    return true;
}

struct Figures {
    double openMs = 0;   // OpenDocument of the command-line file, start-up included
    double shownMs = 0;  // Ctrl+End until the last page is styled, marked and painted
    double styledMs = 0; // Ctrl+End until the whole file is styled
    double cpuMs = 0;    // CPU time over the same span
    double maxGapMs = 0; // longest stretch without the event loop taking input
    double rssMb = 0;    // resident once styled
    double peakMb = 0;   // highest resident in the process so far
    bool ok = false;
};

// Tracks the event loop with a 1 ms timer and notes paints of the editor.
struct Probe : QObject {
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 maxGap = 0;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    void tick() {
        const qint64 now = clock.nsecsElapsed();
        maxGap = std::max(maxGap, now - lastTick);
        lastTick = now;
    }
};

Figures runScenario() {
    Figures f;
    kalvo::NoPrompts prompts;
    kalvo::Session session(prompts, std::string());
    QElapsedTimer openClock;
    openClock.start();
    if (!session.start({documentPath()}))
        return f;
    kalvo::MainWindow& window = *session.window();
    window.resize(900, 700);
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowExposed(&window))
        return f;
    B* editor = window.tabs().CurrentEditor();
    const Sci sci(editor);
    // Settled after opening: the first page drawn, nothing pending.
    QTest::qWait(200);
    f.openMs = static_cast<double>(openClock.elapsed()) - 200;
    const auto format = kalvo::hexDataFormatFromSetting(session.preferences().HEX_DataFormat);

    Probe probe;
    editor->viewport()->installEventFilter(&probe);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QEventLoop loop;
    bool shown = false;
    int paintsAtKey = 0;
    double cpuStart = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        probe.tick();
        const double ms = static_cast<double>(probe.clock.nsecsElapsed()) / 1e6;
        if (!shown && probe.paints > paintsAtKey && lastPageReady(editor, format)) {
            shown = true;
            f.shownMs = ms;
        }
        if (shown && sci(B::SCI_GETENDSTYLED) >= sci(B::SCI_GETLENGTH)) {
            f.styledMs = ms;
            f.cpuMs = (cpuSeconds() - cpuStart) * 1000;
            loop.quit();
        }
        if (ms > 120000)
            loop.quit(); // give up
    });
    QTimer::singleShot(0, [&] {
        probe.clock.start();
        probe.lastTick = 0;
        paintsAtKey = probe.paints;
        cpuStart = cpuSeconds();
        ticker.start();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    });
    loop.exec();
    ticker.stop();
    f.maxGapMs = static_cast<double>(probe.maxGap) / 1e6;
    editor->viewport()->removeEventFilter(&probe);
    f.rssMb = static_cast<double>(kalvo::StatusKb("VmRSS")) / 1024.0;
    f.peakMb = static_cast<double>(kalvo::StatusKb("VmHWM")) / 1024.0;
    f.ok = shown && f.styledMs > 0;
    window.allowClose();
    return f;
}

void BM_MainWindow_CtrlEnd(benchmark::State& state) {
    documentPath();
    Figures sum;
    for (auto _ : state) {
        const Figures f = runScenario();
        if (!f.ok) {
            state.SkipWithError("the last page was not styled");
            return;
        }
        state.SetIterationTime(f.styledMs / 1000);
        sum.openMs += f.openMs;
        sum.shownMs += f.shownMs;
        sum.cpuMs += f.cpuMs;
        sum.maxGapMs = std::max(sum.maxGapMs, f.maxGapMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = sum.openMs / n;
    state.counters["shown_ms"] = sum.shownMs / n;
    state.counters["cpu_ms"] = sum.cpuMs / n;
    state.counters["max_gap_ms"] = sum.maxGapMs;
    state.counters["lines"] = lineCount();
}
BENCHMARK(BM_MainWindow_CtrlEnd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A screen reader's burst of queries, as its bridge delivers them: another thread posts one
// query to the interface thread, waits for the answer and only then posts the next. Each query
// reads the accessible name of one of the window's labels in turn (a walk of the labels).
class QueryBurst : public QObject {
public:
    static constexpr int kQueries = 50;

    explicit QueryBurst(QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>())
            m_labels.push_back(label);
    }

    // Milliseconds from the first query to the last answer; the longest single wait in `worst`.
    double run(double& worst, double& first) {
        using Clock = std::chrono::steady_clock;
        double total = 0;
        worst = 0;
        std::thread reader([&] {
            const auto start = Clock::now();
            for (int i = 0; i < kQueries; ++i) {
                const auto asked = Clock::now();
                QCoreApplication::postEvent(this, new QEvent(QEvent::User));
                m_answered.acquire();
                const double wait =
                    std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
                worst = std::max(worst, wait);
                if (i == 0)
                    first = wait;
            }
            total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        });
        // The interface thread goes on with its own work meanwhile, as it would.
        QEventLoop loop;
        QTimer done;
        done.setInterval(1);
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (m_count >= kQueries)
                loop.quit();
        });
        done.start();
        loop.exec();
        reader.join();
        m_count = 0;
        return total;
    }

    bool event(QEvent* e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (!m_labels.empty()) {
            QWidget* label = m_labels[static_cast<std::size_t>(m_count) % m_labels.size()];
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label))
                m_names += face->text(QAccessible::Name).size();
        }
        ++m_count;
        m_answered.release();
        return true;
    }

private:
    std::vector<QWidget*> m_labels;
    std::binary_semaphore m_answered{0};
    int m_count = 0;
    qsizetype m_names = 0;
};

// The burst on the settled window, then again at once after Ctrl+End in the large document,
// while the lines above the view are styled in idle slices. extra_ms is what the jump adds to the
// burst: the first answer waits for the last page to be styled and painted (first_after_ms), the
// others for the slice running when they come. styled_early counts the runs in which the whole
// file was styled before the burst ended, which would make the figure meaningless.
void BM_MainWindow_QueryBurstAfterCtrlEnd(benchmark::State& state) {
    documentPath();
    double idleMs = 0, afterMs = 0, worstIdle = 0, worstAfter = 0, firstAfter = 0;
    int styledEarly = 0;
    for (auto _ : state) {
        kalvo::NoPrompts prompts;
        kalvo::Session session(prompts, std::string());
        if (!session.start({documentPath()})) {
            state.SkipWithError("the program did not start");
            return;
        }
        kalvo::MainWindow& window = *session.window();
        window.resize(900, 700);
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowExposed(&window)) {
            state.SkipWithError("no window");
            return;
        }
        QTest::qWait(200);
        B* editor = window.tabs().CurrentEditor();
        const Sci sci(editor);
        QueryBurst burst(&window);
        double worst = 0, first = 0;
        idleMs += burst.run(worst, first);
        worstIdle = std::max(worstIdle, worst);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        afterMs += burst.run(worst, first);
        worstAfter = std::max(worstAfter, worst);
        firstAfter += first;
        styledEarly += sci(B::SCI_GETENDSTYLED) >= sci(B::SCI_GETLENGTH);
        state.SetIterationTime(1e-3);
        if (!QTest::qWaitFor([&] { return sci(B::SCI_GETENDSTYLED) >= sci(B::SCI_GETLENGTH); },
                             60000))
            state.SkipWithError("the file was not styled");
        window.allowClose();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["idle_ms"] = idleMs / n;
    state.counters["after_ms"] = afterMs / n;
    state.counters["extra_ms"] = (afterMs - idleMs) / n;
    state.counters["first_after_ms"] = firstAfter / n;
    state.counters["worst_idle_ms"] = worstIdle;
    state.counters["worst_after_ms"] = worstAfter;
    state.counters["queries"] = QueryBurst::kQueries;
    state.counters["styled_early"] = styledEarly;
}
BENCHMARK(BM_MainWindow_QueryBurstAfterCtrlEnd)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The reference: the handler alone colouring the same document in a bare control, whole.
void BM_Handler_ColourDocument(benchmark::State& state) {
    const std::string text = generate();
    const kalvo::Preferences prefs;
    B editor;
    kalvo::SetupEditorView(&editor, prefs);
    kalvo::AttachHexEditor(&editor, prefs, nullptr);
    editor.resize(800, 600);
    const Sci sci(&editor);
    sci.ptr(B::SCI_SETTEXT, 0, text.c_str());
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sci(B::SCI_CLEARDOCUMENTSTYLE);
        sci(B::SCI_MARKERDELETEALL, static_cast<std::uintptr_t>(-1));
        sci(B::SCI_STARTSTYLING, 0, 255);
        state.ResumeTiming();
        const double c0 = cpuSeconds();
        sci(B::SCI_COLOURISE, 0, static_cast<std::intptr_t>(-1));
        cpu += cpuSeconds() - c0;
    }
    if (sci(B::SCI_GETENDSTYLED) != sci(B::SCI_GETLENGTH))
        state.SkipWithError("document not fully styled");
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    state.counters["lines"] = lineCount();
}
BENCHMARK(BM_Handler_ColourDocument)->Iterations(3)->Unit(benchmark::kMillisecond);

// The error search window reporting two million pairs: 2,000 identical data records and the
// repeated-lines check alone. After the run (run_ms, with its display) Scintilla word-wraps every
// report line once. Arg 0 leaves it to do so in idle time and measures how long the program keeps
// working (settle_ms: until a quarter second passes with under 5 % CPU) and the CPU it spends then
// (after_cpu_ms). Arg 1 presses Ctrl+End in the report right after the run, the natural way to
// the totals at its end: Scintilla wraps every line not yet wrapped before it moves the caret,
// and the window takes no input meanwhile (ctrl_end_ms). Also the report's size and memory.
void BM_SearchWindow_TwoMillionPairs(benchmark::State& state) {
    const bool ctrlEnd = state.range(0) == 1;
    const char* env = std::getenv("KALVO_BENCH_RECORDS");
    const int records = env && *env ? std::atoi(env) : 2000;
    std::string text;
    for (int i = 0; i < records; ++i)
        text += ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00\r\n";
    text += ":00000001FF\r\n";
    const kalvo::Preferences prefs;
    kalvo::NoPrompts prompts;
    B document;
    document.SendScintilla(B::SCI_SETTEXT, text.c_str());
    double runMs = 0, settleMs = 0, afterCpuMs = 0, ctrlEndMs = 0;
    long reportLines = 0;
    for (auto _ : state) {
        auto* window = kalvo::ErrorSearchWindow::open(
            nullptr, [&] { return &document; }, prompts, prefs);
        window->repeatedLinesBox()->setChecked(true);
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        window->runSearch();
        runMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double cpuAfterRun = cpuSeconds();
        if (ctrlEnd) {
            QElapsedTimer key;
            key.start();
            QTest::keyClick(window->report(), Qt::Key_End, Qt::ControlModifier);
            ctrlEndMs = static_cast<double>(key.nsecsElapsed()) / 1e6;
            const Sci report(window->report());
            if (report(B::SCI_GETCURRENTPOS) != report(B::SCI_GETLENGTH))
                state.SkipWithError("Ctrl+End did not reach the end of the report");
        }
        // Settled once a quarter second passes with the program nearly idle.
        for (;;) {
            const double c0 = cpuSeconds();
            QTest::qWait(250);
            if (cpuSeconds() - c0 < 0.0125 || clock.elapsed() > 120000)
                break;
        }
        settleMs = static_cast<double>(clock.elapsed()) - 250;
        afterCpuMs = (cpuSeconds() - cpuAfterRun) * 1000;
        reportLines = Sci(window->report())(B::SCI_GETLINECOUNT);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["run_ms"] = runMs;
    state.counters["settle_ms"] = settleMs;
    state.counters["after_cpu_ms"] = afterCpuMs;
    if (ctrlEnd)
        state.counters["ctrl_end_ms"] = ctrlEndMs;
    state.counters["report_lines"] = static_cast<double>(reportLines);
    state.counters["rss_mb"] = static_cast<double>(kalvo::StatusKb("VmRSS")) / 1024.0;
    state.counters["peak_rss_mb"] = static_cast<double>(kalvo::StatusKb("VmHWM")) / 1024.0;
}
BENCHMARK(BM_SearchWindow_TwoMillionPairs)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Memory in a fresh process of this program that runs the scenario once.
void BM_ProgramMemory(benchmark::State& state) {
    documentPath();
    char exe[4096] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
        state.SkipWithError("no /proc/self/exe");
        return;
    }
    double rss = 0, peak = 0;
    for (auto _ : state) {
        const std::string command =
            std::string("'") + exe + "' --scenario-child '" + documentPath() + "'";
        FILE* child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf %lf", &rss, &peak) != 2) {
            if (child)
                pclose(child);
            state.SkipWithError("the child reported nothing");
            return;
        }
        pclose(child);
    }
    state.counters["rss_mb"] = rss;
    state.counters["peak_rss_mb"] = peak;
}
BENCHMARK(BM_ProgramMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--scenario-child") == 0) {
        g_givenPath = argv[2]; // nothing is generated in this process
        const Figures f = runScenario();
        std::printf("%.1f %.1f\n", f.ok ? f.rssMb : 0.0, f.ok ? f.peakMb : 0.0);
        return f.ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
