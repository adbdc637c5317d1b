// Speed and responsiveness of the error search window: a run over a real editor against
// kalvo-check on the same file, how often input gets through, and how soon Cancel stops a run.
#include "benchprocess.h"
#include "hexgen.h"
#include "search/errorsearchwindow.h"
#include "search/searchwindowhost.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kalvo::ErrorSearchWindow;

constexpr double kBroken = 0.01;

// 250,000 lines unless KALVO_BENCH_LINES says otherwise.
int lineCount() {
    const char* env = std::getenv("KALVO_BENCH_LINES");
    return env && *env ? std::atoi(env) : 250000;
}

const std::string& image() {
    static const std::string bytes =
        kalvo::GeneratePicHex(lineCount(), kBroken, 20240601u + static_cast<unsigned>(lineCount()));
    return bytes;
}

// One editor holding the generated document and one search window with every box checked.
struct Scene {
    kalvo::Preferences prefs;
    kalvo::QtPrompts prompts;
    QsciScintillaBase editor;
    ErrorSearchWindow* window = nullptr;

    Scene() {
        editor.SendScintilla(QsciScintillaBase::SCI_SETTEXT, image().c_str());
        editor.resize(600, 400);
        editor.show();
        window = ErrorSearchWindow::open(
            nullptr, [this] { return &editor; }, prompts, prefs);
        window->lineByLineBox()->setChecked(true);
        window->missingLinesBox()->setChecked(true);
        window->repeatedLinesBox()->setChecked(true);
        QCoreApplication::processEvents();
    }
    ~Scene() { delete window; }
};

Scene& scene() {
    static Scene* s = new Scene; // lives until exit, like the program's windows
    return *s;
}

// Counts what reaches the window system while a run is in progress.
struct RunWatch : QObject {
    qint64 maxGapMs = 0;
    int slices = 0;
    int paints = 0;
    QElapsedTimer clock;
    qint64 last = 0;

    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    void tick() {
        const qint64 now = clock.elapsed();
        maxGapMs = std::max(maxGapMs, now - last);
        last = now;
        ++slices;
    }
};

// A whole run in the window, all three checks, with the default 15 ms slices. A 1 ms timer
// shows how long input waited at most (max_gap_ms); paints counts repaints during the run.
void BM_WindowRun(benchmark::State& state) {
    Scene& s = scene();
    RunWatch watch;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { watch.tick(); });
    const auto checks = state.range(0);
    s.window->lineByLineBox()->setChecked(checks & 1);
    s.window->missingLinesBox()->setChecked(checks & 2);
    s.window->repeatedLinesBox()->setChecked(checks & 4);
    s.window->installEventFilter(&watch);
    for (auto _ : state) {
        watch.clock.start();
        watch.last = 0;
        ticker.start();
        s.window->runSearch();
        ticker.stop();
        watch.tick(); // the wait between the last slice and the end of the run
    }
    s.window->removeEventFilter(&watch);
    state.counters["max_gap_ms"] = static_cast<double>(watch.maxGapMs);
    state.counters["slices"] = benchmark::Counter(watch.slices, benchmark::Counter::kAvgIterations);
    state.counters["paints"] = benchmark::Counter(watch.paints, benchmark::Counter::kAvgIterations);
}

// Clicks "Отмена" `range(0)` ms into a run and measures until the run has returned.
void BM_CancelLatency(benchmark::State& state) {
    Scene& s = scene();
    s.window->lineByLineBox()->setChecked(true);
    s.window->missingLinesBox()->setChecked(true);
    s.window->repeatedLinesBox()->setChecked(true);
    double worst = 0;
    double total = 0;
    int clicks = 0;
    for (auto _ : state) {
        QElapsedTimer sinceClick;
        QTimer::singleShot(static_cast<int>(state.range(0)), s.window, [&] {
            if (!s.window->isRunning())
                return; // the run ended first; nothing to measure
            sinceClick.start();
            QTest::mouseClick(s.window->cancelButton(), Qt::LeftButton);
        });
        s.window->runSearch();
        QCoreApplication::processEvents(); // a timer that missed the run fires here, harmlessly
        if (!sinceClick.isValid())
            continue;
        const double ms = static_cast<double>(sinceClick.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        ++clicks;
    }
    state.counters["click_to_stop_ms"] = clicks ? total / clicks : 0.0;
    state.counters["worst_ms"] = worst;
    state.counters["clicks"] = clicks;
}

// One host operation over every line of the document: 0 lineText, 1 hasMarkers, 2 poll;
// on every 100th line: 3 add markers, 4 clear markers, 5 append a report line.
void BM_HostCall(benchmark::State& state) {
    Scene& s = scene();
    kalvo::CancelPoll poll(s.window->cancelButton());
    kalvo::SearchControls controls{s.window->report(), s.window->progressBar(),
                                   s.window->currentActionLabel(), s.window->cancelButton(),
                                   s.window};
    kalvo::WindowSearchHost host(&s.editor, controls, s.prompts, poll);
    const int lines = host.lineCount();
    std::string text;
    for (auto _ : state) {
        host.clearReport();
        long sum = 0;
        for (int i = 0; i < lines; ++i) {
            switch (state.range(0)) {
            case 0:
                host.lineText(i, text);
                sum += static_cast<long>(text.size());
                break;
            case 1:
                sum += host.hasMarkers(i);
                break;
            case 2:
                host.setProgress(i);
                sum += host.pollCancel();
                break;
            case 3:
                if (i % 100 == 0)
                    host.addErrorMarkers(i);
                break;
            case 4:
                if (i % 100 == 0)
                    host.clearMarkers(i);
                break;
            default:
                if (i % 100 == 0)
                    host.appendReport("    В строке 123 ошибка \"Неверная контрольная сумма\"\n");
            }
        }
        host.flush();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HostCall)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

fs::path imageFile() {
    static const fs::path file = [] {
        const fs::path f =
            fs::temp_directory_path() / ("kalvo-bench-window-" + std::to_string(getpid()) + ".hex");
        std::ofstream(f, std::ios::binary) << image();
        std::atexit([] {
            std::error_code ec;
            fs::remove(fs::temp_directory_path() /
                           ("kalvo-bench-window-" + std::to_string(getpid()) + ".hex"),
                       ec);
        });
        return f;
    }();
    return file;
}

// The reference: kalvo-check as a whole process on the same file, output thrown away. Argument
// 0 runs its default checks (the address check too); 1 only the window's three checks in the
// window's data format, the same work as BM_WindowRun/7.
void BM_KalvoCheckProcess(benchmark::State& state) {
    const std::string exe = kalvo::KalvoCheckPath().string();
    const std::string file = imageFile().string();
    if (!fs::exists(exe)) {
        state.SkipWithError((exe + " is missing; build kalvo-check first").c_str());
        return;
    }
    std::vector<std::string> command = {exe, file};
    if (state.range(0) == 1)
        command = {exe, "--checks=lines,gaps,repeats", "--format=3fff", file};
    for (auto _ : state) {
        int status = 0;
        long maxRssKiB = 0;
        if (!kalvo::RunProcess(command, status, maxRssKiB)) {
            state.SkipWithError("could not start kalvo-check");
            break;
        }
    }
}

BENCHMARK(BM_KalvoCheckProcess)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
// Argument: the checks as bits, 1 line by line, 2 missing lines, 4 repeated lines.
BENCHMARK(BM_WindowRun)
    ->Arg(7)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_CancelLatency)
    ->Arg(5)
    ->Arg(30)
    ->Arg(60)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
