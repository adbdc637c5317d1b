// Speed of the find bar on the 250,000-line document: counting every match, one slice of the
// count as typed, the view-first step, and replace-all with the colouring following; beside
// each, the bare Scintilla way (SCI_SEARCHINTARGET / SCI_REPLACETARGET loops) in the same run.
#include "editor/documentaddresses.h"
#include "editor/editorfind.h"
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
// The same in the data of the records, with the checksums rewritten, and the whole-document
// record edits of the Правка menu (every checksum fixed, the standard form).
#include "editor/editordatafind.h"
#include "hex/checksumfix.h"
#include "hex/datafind.h"
#include "hex/normalise.h"
#include "hex/textfind.h"
#include "hexgen.h"
#include "prefs/preferences.h"

#include <QApplication>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using B = QsciScintillaBase;
using U = std::uintptr_t;
using kalvo::Sci;

constexpr int kLines = 250000;

const kalvo::Preferences& prefs() {
    static const kalvo::Preferences p;
    return p;
}

// As the program sets an editor up: live colouring and the address index attached.
std::unique_ptr<B> makeEditor(bool attached) {
    auto editor = std::make_unique<B>();
    kalvo::SetupEditorView(editor.get(), prefs());
    if (attached) {
        kalvo::AttachHexEditor(editor.get(), prefs(), nullptr);
        kalvo::DocumentAddresses::attach(editor.get());
    }
    kalvo::SetUpFindIndicator(editor.get());
    editor->resize(800, 600);
    Sci{editor.get()}.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
    return editor;
}

// Patterns: a rare one, a common one (a byte that is everywhere in PIC words), and a single
// character that starts most candidates.
const char* pattern(int which) {
    switch (which) {
    case 0:
        return "A5B6C7";
    case 1:
        return "3F";
    default:
        return "0";
    }
}

void BM_FindAll_SearchInTarget(benchmark::State& state) {
    auto editor = makeEditor(false);
    const Sci sci(editor.get());
    const std::string needle = pattern(int(state.range(0)));
    const bool matchCase = state.range(1) != 0;
    long matches = 0;
    for (auto _ : state) {
        matches = 0;
        sci(B::SCI_SETSEARCHFLAGS, matchCase ? B::SCFIND_MATCHCASE : 0);
        const long length = sci(B::SCI_GETLENGTH);
        long from = 0;
        for (;;) {
            sci(B::SCI_SETTARGETRANGE, U(from), length);
            const long at = sci.ptr(B::SCI_SEARCHINTARGET, needle.size(), needle.data());
            if (at < 0)
                break;
            ++matches;
            from = sci(B::SCI_GETTARGETEND);
        }
    }
    state.counters["matches"] = double(matches);
}

void BM_FindAll_TextFinder(benchmark::State& state) {
    auto editor = makeEditor(true);
    const kalvo::TextFinder finder(pattern(int(state.range(0))), state.range(1) != 0);
    std::size_t matches = 0;
    for (auto _ : state) {
        const std::string_view text = kalvo::EditorText(editor.get());
        matches = finder.count(text, 0, text.size());
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
}

// What the bar does between two keystrokes: one slice of the count (256 KiB), and the part in
// view (marks and the first match there).
void BM_TypedSlice(benchmark::State& state) {
    auto editor = makeEditor(true);
    const kalvo::TextFinder finder(pattern(int(state.range(0))), false);
    const std::string_view text = kalvo::EditorText(editor.get());
    const std::size_t begin = text.size() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(finder.count(text, begin, begin + 256 * 1024));
    }
}

void BM_ViewFirst(benchmark::State& state) {
    auto editor = makeEditor(true);
    const Sci sci(editor.get());
    sci(B::SCI_GOTOLINE, kLines / 2);
    const kalvo::TextFinder finder(pattern(int(state.range(0))), false);
    for (auto _ : state) {
        const kalvo::PositionRange view = kalvo::LinesInView(editor.get());
        kalvo::MarkMatches(editor.get(), finder, view);
        const std::string_view text = kalvo::EditorText(editor.get());
        benchmark::DoNotOptimize(finder.find(text, std::size_t(view.start), std::size_t(view.end)));
    }
}

// Replace all and the colouring of the page in view after it, on a fresh copy each time.
void BM_ReplaceAll_OneChange(benchmark::State& state) {
    auto editor = makeEditor(true);
    const Sci sci(editor.get());
    const kalvo::TextFinder finder(pattern(int(state.range(0))), true);
    std::size_t replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
        sci(B::SCI_EMPTYUNDOBUFFER);
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
        state.ResumeTiming();
        replaced = kalvo::ReplaceAllMatches(editor.get(), finder, "3E");
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
    }
    state.counters["replaced"] = double(replaced);
}

// The bare way: one SCI_REPLACETARGET per match inside one undo action, on a control with
// nothing attached.
void BM_ReplaceAll_TargetLoop(benchmark::State& state) {
    auto editor = makeEditor(false);
    const Sci sci(editor.get());
    const std::string needle = pattern(int(state.range(0)));
    long replaced = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
        sci(B::SCI_EMPTYUNDOBUFFER);
        state.ResumeTiming();
        replaced = 0;
        sci(B::SCI_SETSEARCHFLAGS, B::SCFIND_MATCHCASE);
        sci(B::SCI_BEGINUNDOACTION);
        long from = 0;
        for (;;) {
            sci(B::SCI_SETTARGETRANGE, U(from), sci(B::SCI_GETLENGTH));
            if (sci.ptr(B::SCI_SEARCHINTARGET, needle.size(), needle.data()) < 0)
                break;
            sci.ptr(B::SCI_REPLACETARGET, 2, "3E");
            from = sci(B::SCI_GETTARGETEND);
            ++replaced;
        }
        sci(B::SCI_ENDUNDOACTION);
    }
    state.counters["replaced"] = double(replaced);
}

// The data search: all of it at once, and one slice of the count (256 KiB) as the bar runs it.
void BM_FindAll_InData(benchmark::State& state) {
    auto editor = makeEditor(true);
    const kalvo::DataFinder finder(*kalvo::ParseHexBytes(state.range(0) == 0 ? "A5B6C7" : "3F"));
    std::size_t matches = 0;
    for (auto _ : state) {
        const std::string_view text = kalvo::EditorText(editor.get());
        matches = finder.count(text, 0, text.size());
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
}

void BM_TypedSlice_InData(benchmark::State& state) {
    auto editor = makeEditor(true);
    const kalvo::DataFinder finder(*kalvo::ParseHexBytes(state.range(0) == 0 ? "A5B6C7" : "3F"));
    const std::string_view text = kalvo::EditorText(editor.get());
    const std::size_t begin = text.size() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(finder.count(text, begin, begin + 256 * 1024));
    }
}

// Replace all in the data, checksums rewritten, and the colouring of the page in view after
// it: beside BM_ReplaceAll_OneChange/1, the same bytes replaced as plain text.
void BM_ReplaceAll_InData(benchmark::State& state) {
    auto editor = makeEditor(true);
    const Sci sci(editor.get());
    const kalvo::DataFinder finder(*kalvo::ParseHexBytes("3F"));
    const std::vector<std::uint8_t> replacement{0x3E};
    kalvo::DataReplacement r;
    for (auto _ : state) {
        state.PauseTiming();
        sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
        sci(B::SCI_EMPTYUNDOBUFFER);
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
        state.ResumeTiming();
        r = kalvo::ReplaceDataMatches(editor.get(), finder, replacement, 0,
                                      kalvo::EditorText(editor.get()).size());
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
    }
    state.counters["replaced"] = double(r.matches);
    state.counters["lines"] = double(r.lines);
}

// Only the decision: the edits of replace all in the data, without applying them.
void BM_ReplaceAll_InData_EditsOnly(benchmark::State& state) {
    auto editor = makeEditor(false);
    const kalvo::DataFinder finder(*kalvo::ParseHexBytes("3F"));
    const std::vector<std::uint8_t> replacement{0x3E};
    for (auto _ : state) {
        const std::string_view text = kalvo::EditorText(editor.get());
        benchmark::DoNotOptimize(finder.replace(text, replacement, 0, text.size()));
    }
}

// "Исправить все контрольные суммы" on the document (1 % of its lines broken, a third of those
// by their checksum), with the colouring of the page in view.
void BM_FixAllChecksums(benchmark::State& state) {
    auto editor = makeEditor(true);
    const Sci sci(editor.get());
    kalvo::ChecksumFixes fixes;
    for (auto _ : state) {
        state.PauseTiming();
        sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
        sci(B::SCI_EMPTYUNDOBUFFER);
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
        state.ResumeTiming();
        fixes = kalvo::FixAllChecksums(kalvo::EditorText(editor.get()),
                                       kalvo::HexDataFormat::Words3FFF);
        kalvo::ApplyPairEdits(editor.get(), fixes.edits);
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
    }
    state.counters["fixed"] = double(fixes.edits.size());
    state.counters["left"] = double(fixes.left);
}

// "Привести к стандартному виду...": LF line ends and records of 32 bytes (arg 32) or kept (0).
void BM_Normalise(benchmark::State& state) {
    auto editor = makeEditor(true);
    const Sci sci(editor.get());
    const kalvo::NormaliseOptions options{kalvo::LineEndStyle::Lf, int(state.range(0))};
    std::size_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
        sci(B::SCI_EMPTYUNDOBUFFER);
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
        state.ResumeTiming();
        const kalvo::NormaliseResult r = kalvo::Normalise(kalvo::EditorText(editor.get()), options);
        kalvo::ReplaceDocumentText(editor.get(), r.text);
        sci(B::SCI_COLOURISE, 0, sci(B::SCI_POSITIONFROMLINE, 100));
        changed = r.changed;
    }
    state.counters["changed"] = double(changed);
}

} // namespace

BENCHMARK(BM_FindAll_InData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedSlice_InData)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceAll_InData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceAll_InData_EditsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FixAllChecksums)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Normalise)->Arg(0)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindAll_SearchInTarget)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAll_TextFinder)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedSlice)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewFirst)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceAll_OneChange)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplaceAll_TargetLoop)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
