// Cost of keeping the main window in line with the editor in front: a pass with nothing changed
// (what every focus or notification costs), a pass after a caret move against the move alone,
// and a whole styling pass in the window's editor against a bare editor with the same colouring.
#include "app/livestate.h"
#include "app/mainwindow.h"
#include "app/session.h"
#include "docs/tablist.h"
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hexgen.h"
#include "ui/prompts.h"

#include <QApplication>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using B = QsciScintillaBase;
using kalvo::Sci;

constexpr int kLines = 100000;

// One running main window (defaults, no settings file) holding the document in its tab.
kalvo::MainWindow& window() {
    static kalvo::QtPrompts prompts;
    static kalvo::Session* session = [] {
        auto* s = new kalvo::Session(prompts, std::string());
        s->start({});
        Sci{s->window()->tabs().CurrentEditor()}.ptr(B::SCI_SETTEXT, 0,
                                                     kalvo::BenchPicHex(kLines).c_str());
        QApplication::processEvents();
        return s;
    }();
    return *session->window();
}

void BM_RefreshNothingChanged(benchmark::State& state) {
    kalvo::LiveState& live = window().liveState();
    live.refresh();
    for (auto _ : state)
        live.refresh();
}
BENCHMARK(BM_RefreshNothingChanged);

void caretMoves(benchmark::State& state, bool refresh) {
    kalvo::MainWindow& w = window();
    const Sci sci(w.tabs().CurrentEditor());
    const long far = sci(B::SCI_GETLENGTH) / 2;
    long at = 0;
    for (auto _ : state) {
        at = at == 0 ? far : 0;
        sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(at));
        if (refresh)
            w.liveState().refresh();
    }
}
void BM_CaretMoveAlone(benchmark::State& state) {
    caretMoves(state, false);
}
void BM_CaretMoveAndRefresh(benchmark::State& state) {
    caretMoves(state, true);
}
BENCHMARK(BM_CaretMoveAlone);
BENCHMARK(BM_CaretMoveAndRefresh);

void colourAll(benchmark::State& state, QsciScintillaBase* editor) {
    const Sci sci(editor);
    for (auto _ : state) {
        state.PauseTiming();
        sci(B::SCI_CLEARDOCUMENTSTYLE);
        sci(B::SCI_MARKERDELETEALL, static_cast<std::uintptr_t>(-1));
        state.ResumeTiming();
        sci(B::SCI_COLOURISE, 0, static_cast<std::intptr_t>(-1));
    }
}

void BM_StylingPassBareEditor(benchmark::State& state) {
    static const kalvo::Preferences prefs;
    B editor;
    kalvo::SetupEditorView(&editor, prefs);
    kalvo::AttachHexEditor(&editor, prefs, nullptr);
    Sci{&editor}.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
    colourAll(state, &editor);
}
void BM_StylingPassInTheWindow(benchmark::State& state) {
    colourAll(state, window().tabs().CurrentEditor());
}
BENCHMARK(BM_StylingPassBareEditor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StylingPassInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
