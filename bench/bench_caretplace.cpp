// What the caret's place field adds to a caret move in a 1,000,000-line document, side by side
// with the move alone in the same run; with the few extended address records of a real image
// and with one before every data record (500,000 index entries); and what following the
// extended address records adds to loading the document.
#include "app/caretplacefield.h"
#include "editor/documentaddresses.h"
#include "editor/editorview.h"
#include "editor/hexnotify.h"
#include "editor/sci.h"
#include "hexgen.h"
#include "prefs/preferences.h"

#include <QLabel>
#include <QStatusBar>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using B = QsciScintillaBase;
using kalvo::Sci;

constexpr int kLines = 1000000;

// Every other line an 04 record, each followed by one data record.
const std::string& denseImage() {
    static const std::string text = [] {
        std::string out;
        for (int i = 0; i < kLines / 2; ++i) {
            const unsigned upper = static_cast<unsigned>(i) & 0xFFFF;
            char line[64];
            const unsigned sum = 2 + 4 + (upper >> 8) + (upper & 0xFF);
            std::snprintf(line, sizeof line, ":02000004%04X%02X\r\n", upper,
                          (0x100 - (sum & 0xFF)) & 0xFF);
            out += line;
            out += ":100000000C30A0008316FF30860083120130A100B9\r\n";
        }
        return out;
    }();
    return text;
}

const kalvo::Preferences& prefs() {
    static const kalvo::Preferences p;
    return p;
}

struct Editor {
    explicit Editor(const std::string& text, bool addresses) {
        kalvo::SetupEditorView(&editor, prefs());
        kalvo::AttachHexEditor(&editor, prefs(), nullptr);
        if (addresses)
            kalvo::DocumentAddresses::attach(&editor);
        Sci{&editor}.ptr(B::SCI_SETTEXT, 0, text.c_str());
    }
    B editor;
};

Editor& editorWith(const std::string& text) {
    static std::map<const std::string*, std::unique_ptr<Editor>> editors;
    auto& e = editors[&text];
    if (!e)
        e = std::make_unique<Editor>(text, true);
    return *e;
}

// Alternates between a data byte near the top and one far down.
void caretMoves(benchmark::State& state, const std::string& text, bool place) {
    Editor& e = editorWith(text);
    const Sci sci(&e.editor);
    QStatusBar bar;
    kalvo::CaretPlaceField field(&bar, prefs());
    const long near = sci(B::SCI_POSITIONFROMLINE, 11) + 13;
    const long far = sci(B::SCI_POSITIONFROMLINE, kLines * 9 / 10 + 1) + 13;
    long at = near;
    for (auto _ : state) {
        at = at == near ? far : near;
        sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(at));
        if (place)
            field.update(&e.editor);
    }
    if (place && field.label()->text().isEmpty())
        state.SkipWithError("the field shows nothing");
}

void BM_CaretMoveAlone(benchmark::State& state) {
    caretMoves(state, kalvo::BenchPicHex(kLines), false);
}
void BM_CaretMoveAndPlace(benchmark::State& state) {
    caretMoves(state, kalvo::BenchPicHex(kLines), true);
}
void BM_CaretMoveAloneDenseIndex(benchmark::State& state) {
    caretMoves(state, denseImage(), false);
}
void BM_CaretMoveAndPlaceDenseIndex(benchmark::State& state) {
    caretMoves(state, denseImage(), true);
}
BENCHMARK(BM_CaretMoveAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaretMoveAndPlace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaretMoveAloneDenseIndex)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaretMoveAndPlaceDenseIndex)->Unit(benchmark::kMicrosecond);

// The field's own work for each move, without the move.
void BM_PlaceTextOnly(benchmark::State& state) {
    Editor& e = editorWith(kalvo::BenchPicHex(kLines));
    const Sci sci(&e.editor);
    const kalvo::DocumentAddresses& addresses = *kalvo::DocumentAddresses::of(&e.editor);
    const long near = sci(B::SCI_POSITIONFROMLINE, 11) + 13;
    const long far = sci(B::SCI_POSITIONFROMLINE, kLines * 9 / 10 + 1) + 13;
    long at = near;
    for (auto _ : state) {
        at = at == near ? far : near;
        benchmark::DoNotOptimize(addresses.placeTextAt(at, kalvo::HexDataFormat::Words3FFF));
    }
}
BENCHMARK(BM_PlaceTextOnly)->Unit(benchmark::kMicrosecond);

// The worst case of the configuration field: a 16F877A's word split over two records a million
// lines apart, under no extended address, so the other byte is searched through every line.
const std::string& splitConfigWord() {
    static const std::string text = [] {
        std::string out = "; PIC16F877A\r\n:01400E00723F\r\n";
        for (int i = 0; i < kLines; ++i)
            out += ":100000000C30A0008316FF30860083120130A100B9\r\n";
        out += ":01400F003F71\r\n:00000001FF\r\n";
        return out;
    }();
    return text;
}

void BM_PlaceOfASplitConfigWord(benchmark::State& state) {
    Editor& e = editorWith(splitConfigWord());
    const Sci sci(&e.editor);
    QStatusBar bar;
    kalvo::CaretPlaceField field(&bar, prefs());
    const long low = sci(B::SCI_POSITIONFROMLINE, 1) + 9;
    sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(low));
    field.update(&e.editor);
    if (!field.label()->text().contains(QStringLiteral("FOSC=HS")))
        state.SkipWithError("the word is not decoded");
    for (auto _ : state) {
        sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(low));
        field.update(&e.editor);
        sci(B::SCI_GOTOPOS, 0);
        field.update(&e.editor);
    }
}
BENCHMARK(BM_PlaceOfASplitConfigWord)->Unit(benchmark::kMillisecond);

void load(benchmark::State& state, bool addresses) {
    for (auto _ : state) {
        Editor e(kalvo::BenchPicHex(kLines), addresses);
        benchmark::DoNotOptimize(Sci{&e.editor}(B::SCI_GETLENGTH));
        state.PauseTiming();
        e.editor.hide();
        state.ResumeTiming();
    }
}
void BM_LoadWithoutIndex(benchmark::State& state) {
    load(state, false);
}
void BM_LoadWithIndex(benchmark::State& state) {
    load(state, true);
}
BENCHMARK(BM_LoadWithoutIndex)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadWithIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
