// The running instance's side of the hand-off.
#include "desktop/handoffreceiver.h"

#include "desktop/core/instance.h"
#include "prefs/preferences.h"

#include <QTimer>
#include <QWidget>

namespace kalvo {

// Qt parents the receiver to window, so the receiver and its timer are deleted with the window;
// ticks stop only then.
HandoffReceiver::HandoffReceiver(QWidget* window, const Preferences& prefs, std::string handoffFile)
    : QObject(window), m_prefs(prefs), m_handoffFile(std::move(handoffFile)) {
    setObjectName(QStringLiteral("handoffReceiver"));
    auto* timer = new QTimer(this);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, &HandoffReceiver::tick);
    timer->start();
}

void HandoffReceiver::tick() {
    // The setting is read on every tick, so turning it off stops all hand-offs at the next tick
    // without stopping the timer.
    if (m_prefs.RunOnly != 1)
        return;
    std::vector<std::string> taken = TakeHandedOff(m_handoffFile);
    if (taken.empty())
        return;
    m_queue.insert(m_queue.end(), taken.begin(), taken.end());
    // A tick that runs inside an open's box finds m_opening set and only queues; the outer loop
    // below opens what it added.
    if (m_opening)
        return;
    m_opening = true;
    while (!m_queue.empty()) {
        const std::string request = std::move(m_queue.front());
        m_queue.pop_front();
        // A kActiveProgram request opens nothing, but it still brings the window to the front.
        if (request != kActiveProgram && openFile)
            openFile(request);
    }
    m_opening = false;
    // This runs once per batch, after every queued file has been opened.
    if (bringToFront)
        bringToFront();
}

} // namespace kalvo
