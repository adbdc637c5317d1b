// Speed of the preferences window's apply step over many large open documents, against the
// bare SetupEditorView on each of them, and a check that applying styles no document anew.
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hexgen.h"
#include "prefs/preferences.h"
#include "prefswindow/preferenceswindow.h"
#include "ui/prompts.h"

#include <QApplication>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using B = QsciScintillaBase;
using kalvo::Sci;

constexpr int kLines = 250000;
constexpr int kMostTabs = 20;

kalvo::Preferences& prefs() {
    static kalvo::Preferences p;
    return p;
}

// Open documents as the tabs hold them: the whole file loaded and styled, as after a user has
// looked through it. Made once and shared; the first n are used.
std::vector<QsciScintillaBase*> editors(int n) {
    static std::vector<std::unique_ptr<B>> pool;
    while (static_cast<int>(pool.size()) < n) {
        auto editor = std::make_unique<B>();
        kalvo::SetupEditorView(editor.get(), prefs());
        kalvo::AttachHexEditor(editor.get(), prefs(), nullptr);
        editor->resize(800, 600);
        const Sci sci(editor.get());
        sci(B::SCI_SETUNDOCOLLECTION, 0);
        sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(kLines).c_str());
        sci(B::SCI_SETUNDOCOLLECTION, 1);
        sci(B::SCI_COLOURISE, 0, static_cast<std::uintptr_t>(-1));
        pool.push_back(std::move(editor));
    }
    std::vector<QsciScintillaBase*> out;
    for (int i = 0; i < n; ++i)
        out.push_back(pool[static_cast<size_t>(i)].get());
    return out;
}

bool allStyled(const std::vector<QsciScintillaBase*>& list) {
    for (QsciScintillaBase* editor : list) {
        const Sci sci(editor);
        if (sci(B::SCI_GETENDSTYLED) != sci(B::SCI_GETLENGTH))
            return false;
    }
    return true;
}

// A preferences window over the given editors, as the main window opens it.
std::unique_ptr<kalvo::PreferencesWindow> window(const std::vector<QsciScintillaBase*>& list) {
    static kalvo::RecentFileSlots recent;
    static kalvo::QtPrompts prompts; // the apply step asks nothing
    kalvo::PreferencesHost host;
    host.prefs = &prefs();
    host.recent = &recent;
    host.prompts = &prompts;
    host.editors = [list] {
        return list;
    };
    host.changeAssociation = [](kalvo::AssociationChange) {
    };
    return std::make_unique<kalvo::PreferencesWindow>(nullptr, host);
}

void finish(benchmark::State& state, const std::vector<QsciScintillaBase*>& list) {
    if (!allStyled(list))
        state.SkipWithError("a document was styled anew");
    state.counters["tabs"] = static_cast<double>(list.size());
    state.counters["lines_per_tab"] = kLines;
}

// "Применить" with nothing changed.
void BM_ApplyPreferences_Unchanged(benchmark::State& state) {
    const auto list = editors(static_cast<int>(state.range(0)));
    auto w = window(list);
    for (auto _ : state)
        w->ApplyPreferences();
    finish(state, list);
}

// A new font and twelve new colours each time (alternating between two sets).
void BM_ApplyPreferences_FontAndColours(benchmark::State& state) {
    const auto list = editors(static_cast<int>(state.range(0)));
    auto w = window(list);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        kalvo::Preferences& p = prefs();
        p.PendingFont = {1, flip ? "DejaVu Sans Mono" : "Lucida Console",
                         static_cast<std::uint8_t>(flip ? 12 : 10)};
        for (int i = 0; i < kalvo::ColorCount; ++i) {
            p.Colors[static_cast<size_t>(i)].PendingColor =
                flip ? kalvo::winRgb(i * 20, 10, 200 - i * 10) : kalvo::kDefaultColors[i];
            p.Colors[static_cast<size_t>(i)].Pending = 1;
        }
        state.ResumeTiming();
        w->ApplyPreferences();
    }
    finish(state, list);
    w->RefreshPreferencesWindow();
}

// The apply step and the repaint of the document shown, as the user sees it.
void BM_ApplyPreferencesAndPaint(benchmark::State& state) {
    const auto list = editors(static_cast<int>(state.range(0)));
    auto w = window(list);
    QsciScintillaBase* shown = list.front();
    shown->show();
    QApplication::processEvents();
    for (auto _ : state) {
        w->ApplyPreferences();
        shown->viewport()->repaint();
    }
    shown->hide();
    finish(state, list);
}

// Reference: SetupEditorView once on each editor, nothing else.
void BM_SetupEditorViewEach(benchmark::State& state) {
    const auto list = editors(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (QsciScintillaBase* editor : list)
            kalvo::SetupEditorView(editor, prefs());
    }
    finish(state, list);
}

void tabCounts(benchmark::internal::Benchmark* b) {
    for (int n : {1, 5, 10, kMostTabs})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SetupEditorViewEach)->Apply(tabCounts);
BENCHMARK(BM_ApplyPreferences_Unchanged)->Apply(tabCounts);
BENCHMARK(BM_ApplyPreferences_FontAndColours)->Apply(tabCounts);
BENCHMARK(BM_ApplyPreferencesAndPaint)->Apply(tabCounts);

} // namespace
