// Runs the program: the application-wide set-up, one session and the event loop.
#include "app/application.h"

#include "app/fonts.h"
#include "app/prompts.h"
#include "app/session.h"
#include "prefs/settingspaths.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

namespace kalvo {

bool InstallQtTranslations() {
    // Qt's own texts (message-box buttons, file dialogs) in the interface's language.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    return false;
}

int RunKalvo() {
    InstallFontSubstitutes();
    InstallQtTranslations();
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
