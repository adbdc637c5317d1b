// Runs the program: the application-wide set-up, one session and the event loop.
#include "app/application.h"

#include "app/fonts.h"
#include "app/prompts.h"
#include "app/session.h"
#include "prefs/settingspaths.h"

#include <QApplication>
#include <QStringList>

namespace kalvo {

int RunKalvo() {
    InstallFontSubstitutes();
    // The window is left only through the exit path, never because a last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList args = QCoreApplication::arguments();
    const std::string commandLineFile = args.size() > 1 ? args.at(1).toStdString() : std::string();

    QtPrompts prompts;
    Session session(prompts, SettingsFilePath());
    session.onExit = [] {
        QCoreApplication::quit();
    };
    if (!session.start(commandLineFile)) {
        return 0;
    }
    QApplication::exec();
    return 0;
}

} // namespace kalvo
