// One running instance per user and executable, and the hand-off of a second start's files to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

// The request of a second start without a file: the running instance only comes to the front.
inline constexpr std::string_view kActiveProgram = "<ActiveProgram>";

// An exclusive lock on a file, held from construction to destruction. The kernel drops it when
// the process ends in any way, so a crashed instance never blocks the next start.
class InstanceLock {
public:
    enum class State {
        Held,       // this process is the running instance
        Taken,      // another process holds it
        Unavailable // the lock file could not be opened or locked: start as a first instance
    };

    explicit InstanceLock(const std::string& lockFile);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

// The lock file of an executable in the settings directory: named after the executable's file
// name, so two copies under different names never see each other.
std::string InstanceLockPath(const std::string& directory, const std::string& executablePath);

// What a second start hands over: its files made absolute against its own working directory
// (the running instance has another one), in order; kActiveProgram when it names none.
std::vector<std::string> HandOffRequests(const std::vector<std::string>& arguments);

// The hand-off file holds, in group "NewFile", the first pending request under "Path" and the
// further ones under "Path2", "Path3", ... in the order they were handed over; an empty "Path"
// means nothing is pending. Every reader and writer holds an exclusive lock on the file while it
// works, so requests of second starts that come at once are all kept. Other lines are left
// alone. In a value "\\", "\n" and "\r" stand for a backslash, LF and CR, so any path fits on
// its line; one without these characters is written as it is.

// Appends requests to the pending ones. False when the file could not be written.
bool HandOff(const std::string& handoffFile, const std::vector<std::string>& requests);

// Takes every pending request, in order, and leaves none pending (an empty "Path").
std::vector<std::string> TakeHandedOff(const std::string& handoffFile);

} // namespace kalvo
