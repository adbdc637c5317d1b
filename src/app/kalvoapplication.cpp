// The program's QApplication, which turns allocation failures in event handlers into messages.
#include "app/kalvoapplication.h"

#include <new>

namespace kalvo {
namespace {

std::function<void()>& outOfMemoryHandler() {
    static std::function<void()> handler;
    return handler;
}

} // namespace

KalvoApplication::KalvoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void KalvoApplication::setOutOfMemoryHandler(std::function<void()> handler) {
    outOfMemoryHandler() = std::move(handler);
}

bool KalvoApplication::notify(QObject* receiver, QEvent* event) {
    // Past this point the exception would unwind through the window system's C code and end
    // the process.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // The message itself needs memory; should it fail too, the command is still refused.
        static bool reporting = false;
        if (!reporting && outOfMemoryHandler()) {
            reporting = true;
            try {
                outOfMemoryHandler()();
            } catch (const std::bad_alloc&) {
            }
            reporting = false;
        }
        return true;
    }
}

} // namespace kalvo
