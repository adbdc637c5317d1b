// Runs the program: the application-wide set-up, one session and the event loop.
#include "app/application.h"

#include "app/commandline.h"
#include "app/session.h"
#include "desktop/core/instance.h"
#include "desktop/faulthandler.h"
#include "docs/core/recoveryfile.h"
#include "prefs/chipsettings.h"
#include "prefs/settingspaths.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "ui/qttranslations.h"

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace kalvo {

int RunKalvo() {
    InstallFontSubstitutes();
    InstallQtTranslations();
    // The window is left only through the exit path, never because a last window closed.
    QApplication::setQuitOnLastWindowClosed(false);

    // What Qt left of the command line once it took its own options.
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    std::vector<std::string> arguments;
    for (const QString& arg : args)
        arguments.push_back(QFile::encodeName(arg).toStdString());
    const std::vector<std::string> commandLineFiles = CommandLineFiles(arguments);

    QtPrompts prompts;
    Session session(prompts, SettingsFilePath());
    session.setInstanceFiles(
        InstanceLockPath(UserTempDirectory(),
                         QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString()),
        HandoffFilePath());
    session.setRecoveryFolder(RecoveryFolderPath());
    session.setChipSettingsFile(ChipSettingsPath());
    session.onExit = [] {
        QCoreApplication::quit();
    };
    // After the paths, cursors and fonts, before the settings are read.
    InstallFaultHandler();
    if (!session.start(commandLineFiles)) {
        if (session.handOffFailed()) {
            // The files reach no window: a script or file manager learns it from the status.
            std::fprintf(stderr,
                         "kalvo: Kalvo is already running, but the files could not be handed "
                         "over to it: %s cannot be written\n",
                         session.handoffFile().c_str());
            return 1;
        }
        return 0;
    }
    QApplication::exec();
    return 0;
}

} // namespace kalvo
