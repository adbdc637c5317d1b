// Cost of opening a large HEX file against a bare hand-over of the same bytes to a fresh control.
#include "benchsupport.h"
#include "docs/documents.h"
#include "docs/tablist.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hexgen.h"
#include "prefs/preferences.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using B = QsciScintillaBase;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 250000;

// The file is written on the first call only and its path is kept in a static, so each benchmark
// calls this once before its loop to keep the write out of the timings.
const std::string& documentPath() {
    static const std::string path = kalvo::WriteBenchFile("open", kalvo::BenchPicHex(kLines));
    return path;
}

// A tab list as the program builds it: set-up editors with live colouring attached.
struct Program {
    kalvo::Preferences prefs;
    QWidget window;
    kalvo::NoPrompts prompts;
    kalvo::TabList* tabs;
    kalvo::Documents docs;

    // Members are built in declaration order, so tabs exists before docs takes a reference to it;
    // the hook is set before the first NewTab so every editor the list creates gets live colouring
    // attached.
    Program() : tabs(new kalvo::TabList(prefs, &window)), docs(*tabs, prompts, &window) {
        tabs->onEditorCreated = [this](B* e) {
            kalvo::AttachHexEditor(e, prefs, nullptr);
        };
        tabs->NewTab("<Новый>");
    }
};

double bareSetText() {
    auto editor = std::make_unique<B>();
    // The clock starts after the control is made and the function returns before it is destroyed,
    // so only the hand-over of the text is counted.
    const auto start = Clock::now();
    kalvo::Sci{editor.get()}.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each call opens a fresh tab, times the load alone, aborts if loading fails or the length differs
// from the generated text, then removes the tab again.
double loadIntoNewTab(Program& program) {
    program.tabs->NewTab("big.hex");
    B* editor = program.tabs->CurrentEditor();
    const auto start = Clock::now();
    if (!program.docs.LoadFileIntoEditor(editor, documentPath()))
        std::abort();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (kalvo::Sci{editor}(B::SCI_GETLENGTH) !=
        static_cast<long>(kalvo::BenchPicHex(kLines).size()))
        std::abort();
    program.tabs->RemoveTab(program.tabs->currentIndex());
    // Objects scheduled for deferred deletion by removing the tab are freed here, so editors do
    // not pile up across iterations and distort later timings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

void BM_BareSetText(benchmark::State& state) {
    kalvo::BenchPicHex(kLines); // generated once, outside the timing
    for (auto _ : state)
        state.SetIterationTime(bareSetText());
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(kalvo::BenchPicHex(kLines).size()));
}
BENCHMARK(BM_BareSetText)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadFileIntoEditor(benchmark::State& state) {
    Program program;
    documentPath();
    for (auto _ : state)
        state.SetIterationTime(loadIntoNewTab(program));
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(kalvo::BenchPicHex(kLines).size()));
}
BENCHMARK(BM_LoadFileIntoEditor)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn within each iteration, so the ratio is taken under the same conditions.
void BM_LoadToBareRatio(benchmark::State& state) {
    Program program;
    documentPath();
    double bare = 0, load = 0;
    for (auto _ : state) {
        bare += bareSetText();
        load += loadIntoNewTab(program);
    }
    state.counters["bare_ms"] = 1000 * bare / static_cast<double>(state.iterations());
    state.counters["load_ms"] = 1000 * load / static_cast<double>(state.iterations());
    // The ratio is taken from the totals: for example, 0.5 s bare and 2.0 s load over ten
    // iterations give bare_ms 50, load_ms 200 and ratio 4.
    state.counters["ratio"] = load / bare;
}
BENCHMARK(BM_LoadToBareRatio)->Iterations(10)->Unit(benchmark::kMillisecond);

// Memory with the file open in the program's own tab list (resident set, MB).
void BM_ResidentWithFileOpen(benchmark::State& state) {
    Program program;
    documentPath();
    // With one iteration the file is opened exactly once, so the resident figures reflect a single
    // open document.
    for (auto _ : state) {
        program.docs.OpenDocument(documentPath());
        benchmark::DoNotOptimize(program.tabs->count());
    }
    // StatusKb gives kilobytes, so dividing by 1024 gives MB: 512000 kB becomes 500.
    state.counters["rss_mb"] = static_cast<double>(kalvo::StatusKb("VmRSS")) / 1024.0;
    state.counters["peak_rss_mb"] = static_cast<double>(kalvo::StatusKb("VmHWM")) / 1024.0;
    state.counters["file_mb"] =
        static_cast<double>(kalvo::BenchPicHex(kLines).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ResidentWithFileOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
