// Opening the File menu drawn by the platform's style and by the menu-style kit, side by side,
// and restyling every menu of the main window on an apply (one frame is about 16 ms).
#include "commands/applymenustyle.h"
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "commands/menustylekit.h"
#include "docs/core/recentfiles.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <benchmark/benchmark.h>

namespace kalvo {
namespace {

struct Menus {
    Menus() {
        LoadPictures();
        RecentFileSlots paths;
        for (size_t i = 0; i < paths.size(); ++i)
            paths[i] = "/home/user/projects/firmware/build-" + std::to_string(i) + "/main.hex";
        commands = new CommandActions(&window, paths);
        commands->fillMenuBar(window.menuBar());
        window.resize(600, 400);
        window.show();
        QApplication::processEvents();
    }
    QMenu* file() const { return window.menuBar()->actions().at(0)->menu(); }
    StyledMenus styled() {
        return {&window,
                window.menuBar(),
                commands->editorPopup(),
                commands->recentPopup(),
                commands->reportPopup(),
                nullptr};
    }

    QMainWindow window;
    CommandActions* commands;
};

// Shown, painted whole and closed again.
void openAndClose(QMenu* menu, benchmark::State& state) {
    for (auto _ : state) {
        menu->popup(QPoint(40, 40));
        QPixmap painted = menu->grab();
        benchmark::DoNotOptimize(painted);
        menu->hide();
        QApplication::processEvents();
    }
}

void BM_OpenFileMenuPlatformStyle(benchmark::State& state) {
    Menus menus;
    openAndClose(menus.file(), state);
}

void BM_OpenFileMenuKitStyle(benchmark::State& state) {
    Menus menus;
    MenuStyleKit kit;
    Preferences prefs; // StyleMenu 3 with pictures
    ApplyMenuStyle(kit, menus.styled(), prefs, &CommandPicture);
    openAndClose(menus.file(), state);
}

void BM_OpenRecentPopupKitStyleWithBand(benchmark::State& state) {
    Menus menus;
    MenuStyleKit kit;
    Preferences prefs;
    ApplyMenuStyle(kit, menus.styled(), prefs, &CommandPicture);
    kit.SetMenuHeaderCallback(
        [](QMenu*, std::uint8_t kind) { return MenuHeaderCaption(kRecentFilesPopupMenu, kind); });
    openAndClose(menus.commands->recentPopup(), state);
}

// One apply: every menu restyled, coloured and given its pictures, and the bar laid out anew.
void BM_ApplyMenuStyle(benchmark::State& state) {
    Menus menus;
    MenuStyleKit kit;
    Preferences prefs;
    std::uint8_t next = 1;
    for (auto _ : state) {
        prefs.StyleMenu = next;
        next = next == 7 ? 1 : next + 1;
        ApplyMenuStyle(kit, menus.styled(), prefs, &CommandPicture);
        QApplication::processEvents();
    }
}

BENCHMARK(BM_OpenFileMenuPlatformStyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFileMenuKitStyle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenRecentPopupKitStyleWithBand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyMenuStyle)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kalvo
