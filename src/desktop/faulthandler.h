// The fatal error handler: a machine fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) starts the program
// again in a report mode that shows the fault's box; its answer ends the program or lets it go on.
#pragma once

#include "ui/prompts.h"

#include <functional>
#include <optional>

namespace kalvo {

// Installs the handler for the four signals, on an alternate stack of the calling thread so that
// a stack overflow of that thread is reported too. It stays for the life of the process. False
// when the platform refused.
bool InstallFaultHandler();

// The report mode's exact argument; the handler also names the pipes in the environment, so a
// file of that name given by a user is never taken for a report request.
inline constexpr const char* kFaultReportArgument = "--kalvo-fault-report";
inline constexpr const char* kFaultReportEnvironment = "KALVO_FAULT_REPORT";

// True only in a process started by the handler.
bool IsFaultReportRequest(int argc, char** argv);

// Shows one box and returns the answer; nullopt when no box can be shown at all.
using FaultBox = std::function<std::optional<PromptAnswer>(const MessageRequest&)>;

// The report mode: reads the fault handed over, sends the message text back, asks through box
// and returns the exit status the handler acts on (FaultExit).
int RunFaultReport(const FaultBox& box);

// Whether a box on this Qt platform (QT_QPA_PLATFORM) can be seen by a person: not on the
// platforms that draw in memory only, nor on a window system that is not there.
bool FaultBoxCanBeSeen(const char* platform, const char* display, const char* waylandDisplay);

// The box of the report mode: its own QApplication and QtPrompts; nullopt where no one could
// see it (FaultBoxCanBeSeen on the environment).
std::optional<PromptAnswer> ShowFaultBox(int& argc, char** argv, const MessageRequest& request);

} // namespace kalvo
