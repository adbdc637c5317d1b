// What keeping recovery files costs the interface thread: a keystroke in a large document with
// and without the keeper watching, and the one copy of the text a recovery write starts from.
#include "app/mainwindow.h"
#include "app/session.h"
#include "docs/recoverykeeper.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "hexgen.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <Qsci/qsciscintillabase.h>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using B = QsciScintillaBase;
using kalvo::Sci;

constexpr int kLines = 100000;

// A running main window holding the generated document, keeping recovery files or not.
kalvo::Session& session(bool keeping) {
    static kalvo::QtPrompts prompts;
    static QTemporaryDir folder;
    static std::unique_ptr<kalvo::Session> sessions[2];
    auto& s = sessions[keeping ? 1 : 0];
    if (!s) {
        s = std::make_unique<kalvo::Session>(prompts, std::string());
        if (keeping)
            s->setRecoveryFolder(
                QDir(folder.path()).filePath(QStringLiteral("kalvo")).toStdString());
        s->start({});
        Sci{s->window()->tabs().CurrentEditor()}.ptr(B::SCI_SETTEXT, 0,
                                                     kalvo::BenchPicHex(kLines).c_str());
        QApplication::processEvents();
    }
    return *s;
}

void typeInTheMiddle(benchmark::State& state, bool keeping) {
    QsciScintillaBase* editor = session(keeping).window()->tabs().CurrentEditor();
    const Sci sci(editor);
    sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(sci(B::SCI_GETLENGTH) / 2));
    for (auto _ : state) {
        QTest::keyClick(editor, Qt::Key_A);
        QTest::keyClick(editor, Qt::Key_Backspace);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
void BM_Keystroke_NoRecovery(benchmark::State& state) {
    typeInTheMiddle(state, false);
}
void BM_Keystroke_KeepingRecovery(benchmark::State& state) {
    typeInTheMiddle(state, true);
}
BENCHMARK(BM_Keystroke_NoRecovery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_KeepingRecovery)->Unit(benchmark::kMicrosecond);

// The keeper's own share of a change, without the window's other listeners: a tab list of bare
// editors, one character put in and taken out through Scintilla, with and without the keeper.
void bareEdits(benchmark::State& state, bool keeping) {
    static kalvo::Preferences prefs;
    static kalvo::QtPrompts prompts;
    static QTemporaryDir folder;
    kalvo::TabList tabs(prefs, nullptr);
    tabs.NewTab("bench");
    std::unique_ptr<kalvo::RecoveryKeeper> keeper;
    if (keeping)
        keeper = std::make_unique<kalvo::RecoveryKeeper>(
            tabs, prompts, nullptr,
            QDir(folder.path()).filePath(QStringLiteral("kalvo")).toStdString());
    const Sci sci(tabs.CurrentEditor());
    // A small document: the editor's own cost grows with it and would hide the keeper's.
    sci.ptr(B::SCI_SETTEXT, 0, kalvo::BenchPicHex(1000).c_str());
    sci(B::SCI_GOTOPOS, static_cast<std::uintptr_t>(sci(B::SCI_GETLENGTH) / 2));
    for (auto _ : state) {
        sci.ptr(B::SCI_REPLACESEL, 0, "A");
        sci(B::SCI_DELETEBACK);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    keeper.reset();
    delete tabs.widget();
}
void BM_BareEdit_NoRecovery(benchmark::State& state) {
    bareEdits(state, false);
}
void BM_BareEdit_KeepingRecovery(benchmark::State& state) {
    bareEdits(state, true);
}
BENCHMARK(BM_BareEdit_NoRecovery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareEdit_KeepingRecovery)->Unit(benchmark::kMicrosecond);

// The interface thread's share of a recovery write of the whole document.
void BM_RecoverySnapshot(benchmark::State& state) {
    QsciScintillaBase* editor = session(true).window()->tabs().CurrentEditor();
    for (auto _ : state) {
        std::string text = kalvo::SnapshotText(editor);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * Sci(editor)(B::SCI_GETLENGTH));
    state.counters["bytes"] = static_cast<double>(Sci(editor)(B::SCI_GETLENGTH));
}
BENCHMARK(BM_RecoverySnapshot)->Unit(benchmark::kMillisecond);

} // namespace
