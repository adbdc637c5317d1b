// Speed of the live colouring: our handler against the control's built-in Intel HEX lexer.
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hexgen.h"
#include "prefs/preferences.h"

#include <QApplication>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using B = QsciScintillaBase;
using kalvo::Sci;

constexpr int kLines = 250000;

const kalvo::Preferences& prefs() {
    static const kalvo::Preferences p;
    return p;
}

// A control holding the document, styled by our handler or by the built-in lexer.
std::unique_ptr<B> makeEditor(bool builtinLexer) {
    auto editor = std::make_unique<B>();
    kalvo::SetupEditorView(editor.get(), prefs());
    if (builtinLexer)
        Sci{editor.get()}.ptr(B::SCI_SETLEXERLANGUAGE, 0, "ihex");
    else
        kalvo::AttachHexEditor(editor.get(), prefs(), nullptr);
    editor->resize(800, 600);
    Sci{editor.get()}.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
    return editor;
}

// Back to the state right after loading: no styles, no markers.
void unstyle(const Sci& sci) {
    sci(B::SCI_CLEARDOCUMENTSTYLE);
    sci(B::SCI_MARKERDELETEALL, static_cast<std::uintptr_t>(-1));
    sci(B::SCI_STARTSTYLING, 0, 255);
}

void colourWholeDocument(benchmark::State& state, bool builtinLexer) {
    auto editor = makeEditor(builtinLexer);
    const Sci sci(editor.get());
    for (auto _ : state) {
        state.PauseTiming();
        unstyle(sci);
        state.ResumeTiming();
        sci(B::SCI_COLOURISE, 0, static_cast<std::intptr_t>(-1));
    }
    if (sci(B::SCI_GETENDSTYLED) != sci(B::SCI_GETLENGTH))
        state.SkipWithError("document not fully styled");
    state.counters["lines"] = kLines;
}

void BM_ColourDocument_Handler(benchmark::State& state) {
    colourWholeDocument(state, false);
}
void BM_ColourDocument_BuiltinLexer(benchmark::State& state) {
    colourWholeDocument(state, true);
}

// A keystroke in the middle of the document, then the restyling of one screen page.
void BM_RestylePageAfterKeystroke(benchmark::State& state) {
    auto editor = makeEditor(false);
    const Sci sci(editor.get());
    sci(B::SCI_COLOURISE, 0, static_cast<std::intptr_t>(-1));
    const int line = kLines / 2;
    const int pageLines = 60;
    const long lineStart = sci(B::SCI_POSITIONFROMLINE, line);
    const long pageEnd = sci(B::SCI_POSITIONFROMLINE, line + pageLines);
    sci(B::SCI_GOTOPOS, lineStart + 5);
    for (auto _ : state) {
        state.PauseTiming();
        sci(B::SCI_INSERTTEXT, lineStart + 5, reinterpret_cast<std::intptr_t>("A"));
        state.ResumeTiming();
        sci(B::SCI_COLOURISE, lineStart, pageEnd);
        state.PauseTiming();
        sci(B::SCI_DELETERANGE, lineStart + 5, 1);
        sci(B::SCI_COLOURISE, lineStart, pageEnd);
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ColourDocument_Handler)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ColourDocument_BuiltinLexer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestylePageAfterKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
