// The fatal error handler and the report mode it starts. Inside the signal handler only
// async-signal-safe calls are made and nothing is allocated: the work that needs memory and a
// window (decoding the instruction, the box) happens in a fresh process of this same program.
#include "desktop/faulthandler.h"

#include "desktop/core/faultreport.h"
#include "ui/qttranslations.h"

#include <QApplication>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char** environ;

namespace kalvo {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kMaxEnvironment = 4096;

// One fault is reported at a time; a second thread that faults meanwhile waits its turn.
std::atomic<bool> g_reporting{false};
// Static, not on the stack: the alternate stack stays small and nothing is allocated.
char g_reply[8192];
char g_fallback[4096];
char g_marker[64];
char* g_environment[kMaxEnvironment + 2];
char g_programPath[] = "/proc/self/exe";
char g_modeArgument[] = "--kalvo-fault-report";

uint64_t instructionPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
    return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.pc;
#else
    (void)uc;
    return 0;
#endif
}

uint64_t stackPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
    return static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.sp;
#else
    (void)uc;
    return 0;
#endif
}

bool advanceInstructionPointer(ucontext_t* uc, int length) {
#if defined(__x86_64__)
    uc->uc_mcontext.gregs[REG_RIP] += length;
    return true;
#elif defined(__aarch64__)
    uc->uc_mcontext.pc += static_cast<uint64_t>(length);
    return true;
#else
    (void)uc;
    (void)length;
    return false;
#endif
}

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// Copies the code bytes at address one at a time through a pipe: the kernel answers EFAULT for
// a byte that cannot be read instead of faulting again.
uint32_t readCode(uint64_t address, uint8_t* out, size_t max) {
    int probe[2];
    if (pipe2(probe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 0;
    uint32_t count = 0;
    for (; count < max; ++count) {
        const auto* byte = reinterpret_cast<const void*>(address + count);
        if (write(probe[1], byte, 1) != 1 || read(probe[0], out + count, 1) != 1)
            break;
    }
    close(probe[0]);
    close(probe[1]);
    return count;
}

bool startsWith(const char* text, std::string_view prefix) {
    return std::strncmp(text, prefix.data(), prefix.size()) == 0;
}

// Starts the report process, hands it the record and collects the message it sends back.
// False when it could not be started; otherwise status is its wait status.
bool runReport(const FaultRecord& record, int& status, size_t& replyLength) {
    int toReport[2];
    int fromReport[2];
    if (pipe2(toReport, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromReport, O_CLOEXEC) != 0) {
        close(toReport[0]);
        close(toReport[1]);
        return false;
    }
    // The record is far below the pipe's capacity, so this never blocks.
    writeAll(toReport[1], reinterpret_cast<const char*>(&record), sizeof record);
    close(toReport[1]);

    FixedText marker(g_marker, sizeof g_marker);
    marker.add(kFaultReportEnvironment);
    marker.add("=");
    marker.addDecimal(static_cast<uint64_t>(toReport[0]));
    marker.add(",");
    marker.addDecimal(static_cast<uint64_t>(fromReport[1]));
    size_t n = 0;
    g_environment[n++] = g_marker;
    for (char** entry = environ; entry && *entry && n < kMaxEnvironment; ++entry) {
        if (!startsWith(*entry, kFaultReportEnvironment))
            g_environment[n++] = *entry;
    }
    g_environment[n] = nullptr;
    char* arguments[] = {g_programPath, g_modeArgument, nullptr};

    // vfork: no fork handlers run and no memory is copied; the child only keeps its two pipe
    // ends open across exec (its descriptor table is its own) and replaces itself.
    const pid_t pid = vfork();
    if (pid == 0) {
        fcntl(toReport[0], F_SETFD, 0);
        fcntl(fromReport[1], F_SETFD, 0);
        execve(g_programPath, arguments, g_environment);
        _exit(127);
    }
    close(toReport[0]);
    close(fromReport[1]);
    if (pid < 0) {
        close(fromReport[0]);
        return false;
    }
    replyLength = 0;
    for (;;) {
        char chunk[256];
        const ssize_t got = read(fromReport[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got && replyLength < sizeof g_reply; ++i)
            g_reply[replyLength++] = chunk[i];
    }
    close(fromReport[0]);
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Ends the process with the signal's own status (and core dump, where enabled) once the
// handler returns.
void endWithSignal(int signo) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signo, &fallback, nullptr);
    raise(signo);
}

// The message on standard error, for a fault no box could be shown for.
void reportOnStandardError(const FaultRecord& record, size_t replyLength) {
    FixedText out(g_fallback, sizeof g_fallback);
    out.add(FaultText::kTitle);
    out.add("\n");
    if (replyLength > 0) {
        out.add(std::string_view(g_reply, replyLength));
    } else {
        // Without the report process there is no disassembler: the instruction is its bytes.
        char buffer[FaultRecord::kMaxBytes * 3 + 64];
        FixedText instruction(buffer, sizeof buffer);
        if (record.count == 0) {
            instruction.add(FaultText::kUnreadable);
        } else {
            instruction.add(FaultText::kUndecodable);
            for (uint32_t i = 0; i < record.count; ++i) {
                instruction.add(" ");
                instruction.addHexByte(record.bytes[i]);
            }
            instruction.add(")");
        }
        ComposeFaultMessage(out, instruction.view(), record.address,
                            FaultDescription(record.signo, record.code, IsStackOverflow(record)),
                            false, FaultMessageForm::StandardError);
    }
    out.add("\n");
    writeAll(2, out.view().data(), out.view().size());
}

void onFault(int signo, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    auto* uc = static_cast<ucontext_t*>(context);
    bool idle = false;
    while (!g_reporting.compare_exchange_weak(idle, true)) {
        idle = false;
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }

    FaultRecord record;
    record.signo = signo;
    record.code = info->si_code;
    record.address = instructionPointer(uc);
    record.stackPointer = stackPointer(uc);
    record.dataAddress = reinterpret_cast<uint64_t>(info->si_addr);
    record.count = readCode(record.address, record.bytes, FaultRecord::kMaxBytes);

    int status = 0;
    size_t replyLength = 0;
    if (runReport(record, status, replyLength) && WIFEXITED(status)) {
        const int answer = WEXITSTATUS(status);
        if (answer == FaultExit::kEnd)
            _exit(0);
        if (answer == FaultExit::kResumeAsIs) {
            g_reporting = false;
            errno = savedErrno;
            return;
        }
        const int step = answer - FaultExit::kStepBase;
        if (step >= 1 && step <= FaultExit::kMaxStep &&
            static_cast<uint32_t>(step) <= record.count && record.code > 0 &&
            advanceInstructionPointer(uc, step)) {
            g_reporting = false;
            errno = savedErrno;
            return;
        }
        if (answer == FaultExit::kCannotResume) {
            endWithSignal(signo);
            g_reporting = false;
            return;
        }
    }
    // The report process did not start, could not show its box or died: a crash is never
    // silent.
    reportOnStandardError(record, replyLength);
    endWithSignal(signo);
    g_reporting = false;
}

bool parseFds(const char* text, int& in, int& out) {
    if (!text)
        return false;
    char* end = nullptr;
    errno = 0;
    const long a = std::strtol(text, &end, 10);
    if (errno || end == text || *end != ',')
        return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (errno || end == second || *end != '\0' || a < 0 || b < 0 || a > 65535 || b > 65535)
        return false;
    in = static_cast<int>(a);
    out = static_cast<int>(b);
    return true;
}

bool isPipe(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

bool InstallFaultHandler() {
    const size_t size = 64 * 1024 + static_cast<size_t>(SIGSTKSZ);
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = size;
    if (sigaltstack(&alternate, nullptr) != 0) {
        munmap(stack, size);
        return false;
    }
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault of any kind while one is reported ends the process (the kernel forces
    // the default action on a blocked fault), so the handler never loops on itself.
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals)
        sigaddset(&action.sa_mask, signo);
    bool installed = true;
    for (int signo : kSignals)
        installed = sigaction(signo, &action, nullptr) == 0 && installed;
    return installed;
}

bool IsFaultReportRequest(int argc, char** argv) {
    int in = -1;
    int out = -1;
    return argc == 2 && std::strcmp(argv[1], kFaultReportArgument) == 0 &&
           parseFds(std::getenv(kFaultReportEnvironment), in, out) && isPipe(in) && isPipe(out);
}

int RunFaultReport(const FaultBox& box) {
    int in = -1;
    int out = -1;
    if (!parseFds(std::getenv(kFaultReportEnvironment), in, out))
        return 1;
    unsetenv(kFaultReportEnvironment);
    FaultRecord record;
    size_t got = 0;
    auto* raw = reinterpret_cast<char*>(&record);
    while (got < sizeof record) {
        const ssize_t n = read(in, raw + got, sizeof record - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(in);
    if (got != sizeof record || record.magic != FaultRecord::kMagic) {
        close(out);
        return 1;
    }
    const FaultPlan plan = PlanFault(record);
    // Only used when no box can be shown, where the handler prints it.
    writeAll(out, plan.standardError.data(), plan.standardError.size());
    close(out);

    MessageRequest request;
    request.title = std::string(FaultText::kTitle);
    request.text = plan.message;
    request.icon = PromptIcon::Error;
    request.buttons = PromptButtons::YesNo;
    request.defaultButton = PromptAnswer::No;
    const std::optional<PromptAnswer> answer = box(request);
    if (!answer)
        return FaultExit::kNoBox;
    return FaultExitStatus(plan, *answer == PromptAnswer::Yes);
}

bool FaultBoxCanBeSeen(const char* platform, const char* display, const char* waylandDisplay) {
    const auto set = [](const char* value) {
        return value && *value;
    };
    // Qt takes the first of a list ("a;b") that works and reads options after a colon.
    std::string_view name = set(platform) ? platform : "";
    name = name.substr(0, name.find(';'));
    name = name.substr(0, name.find(':'));
    if (name.empty())
        return set(display) || set(waylandDisplay);
    // A box on these platforms is drawn in memory only: nobody could answer it and the
    // program would wait for ever.
    if (name == "offscreen" || name == "minimal" || name == "minimalegl")
        return false;
    // Others that cannot start make Qt abort, which the handler reports as no box.
    if (name == "xcb")
        return set(display);
    return true;
}

std::optional<PromptAnswer> ShowFaultBox(int& argc, char** argv, const MessageRequest& request) {
    if (!FaultBoxCanBeSeen(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                           std::getenv("WAYLAND_DISPLAY")))
        return std::nullopt;
    // Should the window system still refuse, Qt aborts; that leaves no core file behind and the
    // handler reports on standard error.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    QApplication app(argc, argv);
    InstallQtTranslations();
    QtPrompts prompts;
    return prompts.message(request);
}

} // namespace kalvo
