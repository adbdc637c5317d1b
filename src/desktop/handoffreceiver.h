// The running instance's side of the hand-off: twice a second it takes what second starts
// handed over, opens their files and brings the main window to the front.
#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <string>

class QWidget;

namespace kalvo {

struct Preferences;

class HandoffReceiver : public QObject {
public:
    // The timer lives on `window` and runs whatever the setting; each tick acts only while
    // prefs.RunOnly is on in memory.
    HandoffReceiver(QWidget* window, const Preferences& prefs, std::string handoffFile);

    // Opens one handed-over file (reports its own failures).
    std::function<void(const std::string& path)> openFile;
    // Makes the window the active one, in front, restored when minimised.
    std::function<void()> bringToFront;

    void tick();

private:
    const Preferences& m_prefs;
    std::string m_handoffFile;
    // Requests taken but not yet opened. An open may show a box whose event loop runs the next
    // tick; that tick only queues, so files open in the order they were handed over.
    std::deque<std::string> m_queue;
    bool m_opening = false;
};

} // namespace kalvo
