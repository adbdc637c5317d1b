// Opens one menu of the main window in a given menu style and holds it open, so that it can be
// looked at or photographed under Xvfb (scripts/menu-screens). Not a test: a tool for the eye.
//   menuscreens <StyleMenu> <IconMemu> <file|recent|editor|submenu> <settings file>
#include "app/mainwindow.h"
#include "app/session.h"
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "docs/tablist.h"
#include "ui/fonts.h"
#include "ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string>

using namespace kalvo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The count is checked after QApplication is built, so any options Qt takes from argv are no
    // longer counted.
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: menuscreens StyleMenu IconMemu file|recent|editor|submenu ini\n");
        return 2;
    }
    InstallFontSubstitutes();
    const std::string what = argv[3];
    QFile ini(QString::fromLocal8Bit(argv[4]));
    if (!ini.open(QIODevice::WriteOnly))
        return 2;
    // Writes a 620x360 window at the origin, the two chosen menu style values, and two recent
    // files, one with an ampersand in its name.
    ini.write(("[Window]\nX = 0\nY = 0\nW = 620\nH = 360\n[Pref_Misc]\nStyleMenu = " +
               std::string(argv[1]) + "\nIconMemu = " + argv[2] +
               "\n[RecentFiles]\nFile1 = /home/user/pic/firmware-main.hex\n"
               "File2 = /home/user/pic/bootloader & tests.hex\n")
                  .c_str());
    // Closed before the session is handed the same path, so the written text is flushed first.
    ini.close();

    QtPrompts prompts;
    Session session(prompts, argv[4]);
    if (!session.start({}))
        return 1;
    MainWindow& w = *session.window();
    CommandActions& c = w.commands();
    // The lambdas capture main's locals by reference, which stay alive because main does not
    // return until exec ends.
    QTimer::singleShot(300, [&] {
        if (what == "file" || what == "submenu") {
            // Index 0 of the menu bar is taken as the File menu.
            w.menuBar()->setActiveAction(w.menuBar()->actions().at(0));
            QMenu* file = w.menuBar()->actions().at(0)->menu();
            if (what == "submenu") {
                file->setActiveAction(c.recentSubmenu()->menuAction());
                // The submenu pops up at the top-right corner of its own entry's rectangle in the
                // File menu, in global coordinates.
                c.recentSubmenu()->popup(file->mapToGlobal(
                    file->actionGeometry(c.recentSubmenu()->menuAction()).topRight()));
                // at(1) needs the submenu to hold at least two actions.
                c.recentSubmenu()->setActiveAction(c.recentSubmenu()->actions().at(1));
            } else {
                file->setActiveAction(c.menuAction(MenuCommand::Open));
            }
        } else if (what == "recent") {
            QToolButton* button = c.dropDownButton();
            c.recentPopup()->popup(button->mapToGlobal(QPoint(0, button->height())));
            c.recentPopup()->setActiveAction(c.recentPopup()->actions().at(0));
        } else {
            QMenu* popup = c.editorPopup();
            popup->popup(w.mapToGlobal(QPoint(200, 120)));
            popup->setActiveAction(c.menuAction(MenuCommand::Paste));
        }
    });
    // "ready" comes 600 ms after the menu opens. The flush matters when stdout is a pipe.
    QTimer::singleShot(900, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    // Exits 1.6 s after "ready", closing the menu.
    QTimer::singleShot(2500, [&] { QCoreApplication::exit(0); });
    return QApplication::exec();
}
