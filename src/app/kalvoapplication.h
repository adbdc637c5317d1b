// The program's QApplication: an allocation failure inside an event handler is a refused
// command with a message, never the end of the program and of every unsaved document.
#pragma once

#include <QApplication>
#include <functional>

namespace kalvo {

class KalvoApplication : public QApplication {
public:
    KalvoApplication(int& argc, char** argv);

    // Told when an event handler ran out of memory; the event counts as handled. Unset: the
    // failure is only swallowed.
    static void setOutOfMemoryHandler(std::function<void()> handler);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kalvo
