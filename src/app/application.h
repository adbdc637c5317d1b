// Runs the program: the application-wide set-up, one session and the event loop.
#pragma once

namespace kalvo {

// Expects a QApplication to exist; returns the process's exit code.
int RunKalvo();

} // namespace kalvo
