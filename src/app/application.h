// Runs the program: the application-wide set-up, one session and the event loop.
#pragma once

namespace kalvo {

// Loads Qt's Russian texts for its standard buttons and dialogs; false when they are missing.
bool InstallQtTranslations();

// Expects a QApplication to exist; returns the process's exit code.
int RunKalvo();

} // namespace kalvo
