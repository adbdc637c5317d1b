// The fatal error handler: real faults in child processes, the report process's box answered
// from a script, and the wording and decisions of the report on their own.
#include "app/faulthandler.h"
#include "app/faultreport.h"
#include "testenv.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
// Faulting instructions at known addresses: each function starts with the instruction that
// faults, so the fault address is the function's address.
asm(R"(
    .text
    .globl kalvo_test_write_null
kalvo_test_write_null:
    movl $1, (%rdi)
    ret
    .globl kalvo_test_divide_by_zero
kalvo_test_divide_by_zero:
    divl %esi
    ret
    .globl kalvo_test_ud2
kalvo_test_ud2:
    ud2
    ret
    .globl kalvo_test_bad_opcode
kalvo_test_bad_opcode:
    .byte 0x06
    ret
)");
extern "C" void kalvo_test_write_null(int* target);
extern "C" int kalvo_test_divide_by_zero(int unused, int divisor);
extern "C" void kalvo_test_ud2();
extern "C" void kalvo_test_bad_opcode();
#endif

namespace kalvo {
namespace {

// The script of the report process, set by the test before the child faults.
constexpr const char* kAnswerVariable = "KALVO_TEST_FAULT_ANSWER"; // yes, no, nobox, qt
constexpr const char* kLogVariable = "KALVO_TEST_FAULT_LOG";

int g_argc = 0;
char** g_argv = nullptr;

// The box as the report process would show it, written to the log: fields separated by NUL.
std::optional<PromptAnswer> scriptedBox(const MessageRequest& request) {
    const std::string answer = std::getenv(kAnswerVariable) ? std::getenv(kAnswerVariable) : "";
    if (answer == "qt")
        return ShowFaultBox(g_argc, g_argv, request);
    if (const char* log = std::getenv(kLogVariable)) {
        std::string record = request.title + '\0' + request.text + '\0' +
                             std::to_string(static_cast<int>(request.icon)) + '\0' +
                             std::to_string(static_cast<int>(request.buttons)) + '\0' +
                             std::to_string(static_cast<int>(request.defaultButton));
        test::WriteBytes(log, record);
    }
    if (answer == "yes")
        return PromptAnswer::Yes;
    if (answer == "no")
        return PromptAnswer::No;
    return std::nullopt;
}

std::string expectedMessage(const std::string& instruction, uint64_t address,
                            const std::string& description) {
    return "В программе Kalvo v 1.2 обнаружена ошибка\nв инструкции  " + instruction +
           "  которая находится по адресу  " + std::to_string(address) + "\nОписание ошибки:\n" +
           description + "\n\n\nЗавершить работу программы?";
}

const std::string kCannotGoOn = std::string(FaultText::kCannotGoOn);

struct ChildOutcome {
    int status = 0;
    bool wentOn = false; // reached the line after the fault
    bool boxShown = false;
    std::string title, text, icon, buttons, defaultButton;
    std::string standardError;
};

// Forks a child that installs the handler, prepares (e.g. limits) and faults; the report
// process answers as told.
ChildOutcome runFaultingChild(const std::string& answer, const std::function<void()>& fault,
                              const std::function<void()>& prepare = {}) {
    test::ScratchDir dir;
    const std::string log = dir.file("box");
    const std::string wentOn = dir.file("went-on");
    const std::string errors = dir.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        setenv(kAnswerVariable, answer.c_str(), 1);
        setenv(kLogVariable, log.c_str(), 1);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        if (!InstallFaultHandler())
            _exit(3);
        if (prepare)
            prepare();
        fault();
        const int mark = open(wentOn.c_str(), O_WRONLY | O_CREAT, 0666);
        _exit(mark >= 0 ? 42 : 4);
    }
    ChildOutcome outcome;
    EXPECT_GT(pid, 0);
    EXPECT_EQ(waitpid(pid, &outcome.status, 0), pid);
    outcome.wentOn = test::FileExists(wentOn);
    outcome.standardError = test::ReadBytes(errors);
    std::string record;
    if (test::ReadBytes(log, record)) {
        outcome.boxShown = true;
        std::string* fields[] = {&outcome.title, &outcome.text, &outcome.icon, &outcome.buttons,
                                 &outcome.defaultButton};
        size_t start = 0;
        for (std::string* field : fields) {
            const size_t end = record.find('\0', start);
            *field = record.substr(start, end == std::string::npos ? end : end - start);
            start = end == std::string::npos ? record.size() : end + 1;
        }
    }
    return outcome;
}

bool exitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool killedBy(int status, int signo) {
    return WIFSIGNALED(status) && WTERMSIG(status) == signo;
}

#if defined(__x86_64__)

uint64_t addressOf(void (*function)()) {
    return reinterpret_cast<uint64_t>(function);
}

struct RealFault {
    const char* name;
    std::function<void()> fault;
    uint64_t address;
    std::string instruction;
    std::string description;
};

std::vector<RealFault> realFaults() {
    return {
        {"null write", [] { kalvo_test_write_null(nullptr); },
         reinterpret_cast<uint64_t>(&kalvo_test_write_null), "mov dword ptr [rdi], 1",
         "Нарушение доступа к памяти: по этому адресу нет памяти программы."},
        {"division by zero", [] { kalvo_test_divide_by_zero(1, 0); },
         reinterpret_cast<uint64_t>(&kalvo_test_divide_by_zero), "div esi",
         "Целочисленное деление на ноль."},
        {"ud2", [] { kalvo_test_ud2(); }, addressOf(&kalvo_test_ud2), "ud2",
         "Недопустимая инструкция: неверный код операции или операнд."},
    };
}

// AddressSanitizer keeps its own handlers for these signals and its own shadow of the stack and
// of memory, so the children that fault on purpose are checked in the normal build. Its vfork
// wrapper also takes the thread's own stack for granted: started from the handler, which runs on
// its alternate stack, it clears the shadow of a wrapped-around address range, and the report
// process then starts or not depending on where the kernel placed that stack.
#ifdef KALVO_SANITIZED
#define SKIP_WHEN_SANITIZED() GTEST_SKIP() << "faults on purpose; checked in the normal build"
#else
#define SKIP_WHEN_SANITIZED() static_cast<void>(0)
#endif

TEST(FaultHandler, BoxNamesTheInstructionAddressAndKindExactly) {
    SKIP_WHEN_SANITIZED();
    for (const RealFault& f : realFaults()) {
        SCOPED_TRACE(f.name);
        const ChildOutcome child = runFaultingChild("no", f.fault);
        ASSERT_TRUE(child.boxShown) << "status " << child.status << ", standard error:\n"
                                    << child.standardError;
        EXPECT_EQ(child.title, "Обработчик фатальных ошибок");
        EXPECT_EQ(child.text, expectedMessage(f.instruction, f.address, f.description));
        EXPECT_EQ(child.icon, std::to_string(static_cast<int>(PromptIcon::Error)));
        EXPECT_EQ(child.buttons, std::to_string(static_cast<int>(PromptButtons::YesNo)));
        EXPECT_EQ(child.defaultButton, std::to_string(static_cast<int>(PromptAnswer::No)));
    }
}

TEST(FaultHandler, NoStepsOverTheFaultAndTheProgramGoesOn) {
    SKIP_WHEN_SANITIZED();
    for (const RealFault& f : realFaults()) {
        SCOPED_TRACE(f.name);
        const ChildOutcome child = runFaultingChild("no", f.fault);
        EXPECT_TRUE(child.wentOn);
        EXPECT_TRUE(exitedWith(child.status, 42)) << child.status;
        EXPECT_EQ(child.standardError, "");
    }
}

TEST(FaultHandler, YesEndsAtOnceWithCodeZero) {
    SKIP_WHEN_SANITIZED();
    for (const RealFault& f : realFaults()) {
        SCOPED_TRACE(f.name);
        const ChildOutcome child = runFaultingChild("yes", f.fault);
        EXPECT_TRUE(child.boxShown);
        EXPECT_FALSE(child.wentOn);
        EXPECT_TRUE(exitedWith(child.status, 0)) << child.status;
        EXPECT_EQ(child.standardError, "");
    }
}

// A fault that cannot be stepped over says so, and "No" ends the program with the signal's
// own status rather than faulting again for ever.
TEST(FaultHandler, FaultsThatCannotBeSteppedOverEndEvenOnNo) {
    SKIP_WHEN_SANITIZED();
    struct Case {
        const char* name;
        std::function<void()> fault;
        std::function<void()> prepare;
        int signo;
        std::string description;
    };
    const std::vector<Case> cases = {
        {"stack overflow",
         [] {
             // Deep enough for any stack limit; each frame keeps its array.
             std::function<int(int)> dive = [&dive](int depth) {
                 volatile char frame[4096];
                 frame[0] = static_cast<char>(depth);
                 return depth == 0 ? 0 : dive(depth - 1) + frame[0];
             };
             dive(1 << 30);
         },
         [] {
             const rlimit stack{1 << 20, 1 << 20};
             setrlimit(RLIMIT_STACK, &stack);
         },
         SIGSEGV, "Переполнение стека: программе не хватило памяти стека."},
        {"call through null",
         [] {
             void (*volatile target)() = nullptr;
             target();
         },
         {},
         SIGSEGV,
         "Нарушение доступа к памяти: по этому адресу нет памяти программы."},
        {"unknown opcode",
         [] { kalvo_test_bad_opcode(); },
         {},
         SIGILL,
         "Недопустимая инструкция: неверный код операции или операнд."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome no = runFaultingChild("no", c.fault, c.prepare);
        ASSERT_TRUE(no.boxShown);
        EXPECT_NE(no.text.find("\nОписание ошибки:\n" + c.description + kCannotGoOn +
                               "\n\n\nЗавершить работу программы?"),
                  std::string::npos)
            << no.text;
        EXPECT_FALSE(no.wentOn);
        EXPECT_TRUE(killedBy(no.status, c.signo)) << no.status;

        const ChildOutcome yes = runFaultingChild("yes", c.fault, c.prepare);
        EXPECT_TRUE(exitedWith(yes.status, 0)) << yes.status;
    }
}

TEST(FaultHandler, CodeThatCannotBeReadOrDecodedIsNamedSo) {
    SKIP_WHEN_SANITIZED();
    const ChildOutcome null = runFaultingChild("no", [] {
        void (*volatile target)() = nullptr;
        target();
    });
    EXPECT_EQ(null.text,
              expectedMessage("(недоступна для чтения)", 0,
                              "Нарушение доступа к памяти: по этому адресу нет памяти программы." +
                                  kCannotGoOn));
    const ChildOutcome bad = runFaultingChild("no", [] { kalvo_test_bad_opcode(); });
    const std::string head =
        "В программе Kalvo v 1.2 обнаружена ошибка\nв инструкции  (не распознана: 06 c3 ";
    EXPECT_EQ(bad.text.rfind(head, 0), 0u) << bad.text;
    EXPECT_NE(bad.text.find(")  которая находится по адресу  " +
                            std::to_string(addressOf(&kalvo_test_bad_opcode)) + "\n"),
              std::string::npos)
        << bad.text;
}

#endif // __x86_64__

// A signal sent by a process has no faulting instruction: "No" goes on without a step.
TEST(FaultHandler, SignalSentByAProcessResumesUnchangedOnNo) {
    SKIP_WHEN_SANITIZED();
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(signo);
        const ChildOutcome child = runFaultingChild("no", [signo] { kill(getpid(), signo); });
        ASSERT_TRUE(child.boxShown);
        EXPECT_NE(child.text.find("\nОписание ошибки:\n" +
                                  std::string(FaultDescription(signo, SI_USER, false)) +
                                  "\n\n\nЗавершить работу программы?"),
                  std::string::npos)
            << child.text;
        EXPECT_NE(child.text.find("прислан другим процессом"), std::string::npos);
        EXPECT_TRUE(child.wentOn);
        EXPECT_TRUE(exitedWith(child.status, 42)) << child.status;
    }
}

// Without a display the report process shows nothing: the message goes to standard error and
// the program ends with the signal's status.
TEST(FaultHandler, WithoutADisplayTheMessageGoesToStandardError) {
    SKIP_WHEN_SANITIZED();
    const ChildOutcome child = runFaultingChild(
        "qt", [] { kill(getpid(), SIGBUS); },
        [] {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("QT_QPA_PLATFORM");
        });
    EXPECT_TRUE(killedBy(child.status, SIGBUS)) << child.status;
    EXPECT_FALSE(child.wentOn);
    const std::string head = "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 обнаружена "
                             "ошибка\nв инструкции  ";
    EXPECT_EQ(child.standardError.rfind(head, 0), 0u) << child.standardError;
    const std::string tail = "\nОписание ошибки:\n" +
                             std::string(FaultDescription(SIGBUS, SI_USER, false)) +
                             "\n\n\nЗавершить работу программы?\n";
    ASSERT_GE(child.standardError.size(), tail.size());
    EXPECT_EQ(child.standardError.substr(child.standardError.size() - tail.size()), tail);
}

// When no report process can be started (no process may be created: an unprivileged user with
// a process limit of 0), the handler words the message itself, the instruction as its bytes.
TEST(FaultHandler, WithoutAReportProcessTheHandlerWritesTheMessageItself) {
    SKIP_WHEN_SANITIZED();
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
#if !defined(__x86_64__)
    GTEST_SKIP() << "the faulting instruction is x86-64 code";
#else
    const ChildOutcome child = runFaultingChild(
        "no", [] { kalvo_test_ud2(); },
        [] {
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_NPROC, &none) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(5);
        });
    EXPECT_FALSE(child.boxShown);
    EXPECT_TRUE(killedBy(child.status, SIGILL)) << child.status;
    const std::string head = "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 обнаружена "
                             "ошибка\nв инструкции  (не распознана: 0f 0b c3 ";
    EXPECT_EQ(child.standardError.rfind(head, 0), 0u) << child.standardError;
    const std::string tail =
        ")  которая находится по адресу  " + std::to_string(addressOf(&kalvo_test_ud2)) +
        "\nОписание ошибки:\nНедопустимая инструкция: неверный код операции или "
        "операнд." +
        "\n\n\nЗавершить работу программы?\n";
    ASSERT_GE(child.standardError.size(), tail.size());
    EXPECT_EQ(child.standardError.substr(child.standardError.size() - tail.size()), tail);
#endif
}

// Polls until done() holds or ten seconds have passed.
bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    return done();
}

bool catchesSegv(pid_t pid) {
    const std::string status = test::ReadBytes("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("SigCgt:\t");
    if (at == std::string::npos)
        return false;
    const unsigned long long caught = std::stoull(status.substr(at + 8, 16), nullptr, 16);
    return caught & (1ull << (SIGSEGV - 1));
}

// The report process started by pid: a child whose arguments are the program and the marker.
pid_t reportChildOf(pid_t pid) {
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const pid_t candidate = static_cast<pid_t>(std::atoi(entry->d_name));
        if (candidate <= 0)
            continue;
        const std::string base = std::string("/proc/") + entry->d_name;
        const std::string stat = test::ReadBytes(base + "/stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos || std::atoi(stat.c_str() + nameEnd + 4) != pid)
            continue;
        const std::string cmdline = test::ReadBytes(base + "/cmdline");
        if (cmdline.find(std::string(kFaultReportArgument) + '\0') != std::string::npos)
            found = candidate;
    }
    if (proc)
        closedir(proc);
    return found;
}

// The descriptor the report process sends its message on, from its starting environment.
std::string replyLinkOf(pid_t report) {
    const std::string base = "/proc/" + std::to_string(report);
    const std::string environment = test::ReadBytes(base + "/environ");
    const std::string key = std::string(kFaultReportEnvironment) + "=";
    const size_t at = environment.find(key);
    if (at == std::string::npos)
        return {};
    const size_t comma = environment.find(',', at);
    const std::string fd = environment.substr(comma + 1, environment.find('\0', comma) - comma - 1);
    char target[256] = {};
    const ssize_t n = readlink((base + "/fd/" + fd).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// The editor itself installs the handler while starting; its report process is this same
// program. Its box is left open and the report process killed, so the handler falls back to
// standard error with the message the report process sent.
TEST(FaultHandler, TheEditorReportsThroughItsOwnReportMode) {
    SKIP_WHEN_SANITIZED();
    test::ScratchDir dir;
    const std::string errors = dir.file("stderr");
    const pid_t editor = fork();
    if (editor == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(KALVO_PROGRAM, KALVO_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(editor, 0);
    EXPECT_TRUE(waitFor([&] { return catchesSegv(editor); }));
    kill(editor, SIGSEGV);
    pid_t report = 0;
    EXPECT_TRUE(waitFor([&] { return (report = reportChildOf(editor)) != 0; }));
    if (report > 0) {
        // Killed only once it has sent its message and closed its end of the pipe (the
        // descriptor is inherited open, so until then it names a pipe).
        EXPECT_TRUE(waitFor([&] { return replyLinkOf(report).rfind("pipe:", 0) != 0; }));
        kill(report, SIGKILL);
    } else {
        kill(editor, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(editor, &status, 0), editor);
    EXPECT_TRUE(killedBy(status, SIGSEGV)) << status;
    const std::string text = test::ReadBytes(errors);
    const std::string head = "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 обнаружена "
                             "ошибка\nв инструкции  ";
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    // Decoded by the report process, not the handler's byte dump.
    EXPECT_EQ(text.find("(не распознана", at), std::string::npos) << text;
    EXPECT_NE(text.find("\nОписание ошибки:\n" +
                            std::string(FaultDescription(SIGSEGV, SI_USER, false)) +
                            "\n\n\nЗавершить работу программы?\n",
                        at),
              std::string::npos)
        << text;
}

// A user's file that happens to carry the report argument's name is opened, not reported.
TEST(FaultReportRequest, NeedsTheArgumentAndThePipesOfTheHandler) {
    char program[] = "kalvo";
    char marker[] = "--kalvo-fault-report";
    char other[] = "file.hex";
    char* withMarker[] = {program, marker, nullptr};
    char* withMarkerAndFile[] = {program, marker, other, nullptr};
    unsetenv(kFaultReportEnvironment);
    EXPECT_FALSE(IsFaultReportRequest(2, withMarker));

    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    const std::string fds = std::to_string(pipes[0]) + "," + std::to_string(pipes[1]);
    setenv(kFaultReportEnvironment, fds.c_str(), 1);
    EXPECT_TRUE(IsFaultReportRequest(2, withMarker));
    EXPECT_FALSE(IsFaultReportRequest(3, withMarkerAndFile));
    char* withFile[] = {program, other, nullptr};
    EXPECT_FALSE(IsFaultReportRequest(2, withFile));
    // Descriptors that are no pipes do not count either.
    test::ScratchDir dir;
    test::WriteBytes(dir.file("plain"), "x");
    const int plain = open(dir.file("plain").c_str(), O_RDONLY);
    const std::string files = std::to_string(plain) + "," + std::to_string(plain);
    setenv(kFaultReportEnvironment, files.c_str(), 1);
    EXPECT_FALSE(IsFaultReportRequest(2, withMarker));
    close(plain);
    setenv(kFaultReportEnvironment, "garbage", 1);
    EXPECT_FALSE(IsFaultReportRequest(2, withMarker));
    unsetenv(kFaultReportEnvironment);
    close(pipes[0]);
    close(pipes[1]);
}

// The report's decisions for what the handler hands over.
TEST(FaultPlan, DecodesTheInstructionAndDecidesWhatNoCanDo) {
    struct Case {
        const char* name;
        int signo;
        int code;
        std::vector<uint8_t> bytes;
        uint64_t sp, data;
        std::string instruction;
        FaultResume resume;
        int step;
    };
#if defined(__x86_64__)
    const std::vector<Case> cases = {
        {"ud2",
         SIGILL,
         ILL_ILLOPC,
         {0x0f, 0x0b, 0xc3},
         0x7fff0000,
         0,
         "ud2",
         FaultResume::StepOver,
         2},
        {"store",
         SIGSEGV,
         SEGV_MAPERR,
         {0xc7, 0x07, 0x01, 0, 0, 0},
         0x7fff0000,
         0,
         "mov dword ptr [rdi], 1",
         FaultResume::StepOver,
         6},
        {"push at the stack's edge",
         SIGSEGV,
         SEGV_MAPERR,
         {0x50},
         0x7fff0000,
         0x7ffefff8,
         "push rax",
         FaultResume::Impossible,
         0},
        {"sent by a process", SIGSEGV, SI_USER, {0x90}, 0, 0, "nop", FaultResume::AsIs, 0},
        {"nothing readable",
         SIGSEGV,
         SEGV_MAPERR,
         {},
         0x7fff0000,
         0,
         "(недоступна для чтения)",
         FaultResume::Impossible,
         0},
        {"invalid opcode",
         SIGILL,
         ILL_ILLOPC,
         {0x06, 0xc3},
         0x7fff0000,
         0,
         "(не распознана: 06 c3)",
         FaultResume::Impossible,
         0},
        {"instruction cut off by the end of readable code",
         SIGSEGV,
         SEGV_MAPERR,
         {0xc7, 0x07},
         0x7fff0000,
         0,
         "(не распознана: c7 07)",
         FaultResume::Impossible,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultRecord record;
        record.signo = c.signo;
        record.code = c.code;
        record.address = 4198400;
        record.stackPointer = c.sp;
        record.dataAddress = c.data;
        record.count = static_cast<uint32_t>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), record.bytes);
        const FaultPlan plan = PlanFault(record);
        EXPECT_EQ(plan.resume, c.resume);
        EXPECT_EQ(plan.stepLength, c.step);
        const bool overflow = std::string(c.name) == "push at the stack's edge";
        EXPECT_EQ(plan.message,
                  expectedMessage(c.instruction, 4198400,
                                  std::string(FaultDescription(c.signo, c.code, overflow)) +
                                      (c.resume == FaultResume::Impossible ? kCannotGoOn : "")));
        EXPECT_EQ(FaultExitStatus(plan, true), FaultExit::kEnd);
    }
#else
    GTEST_SKIP() << "instruction bytes are x86-64 code";
#endif
}

TEST(FaultPlan, EverySignalAndCodeHasItsOwnDescription) {
    std::set<std::string> seen;
    const std::vector<std::pair<int, std::vector<int>>> kinds = {
        {SIGSEGV, {SEGV_MAPERR, SEGV_ACCERR}},
        {SIGBUS, {BUS_ADRALN, BUS_ADRERR, BUS_OBJERR}},
        {SIGFPE,
         {FPE_INTDIV, FPE_INTOVF, FPE_FLTDIV, FPE_FLTOVF, FPE_FLTUND, FPE_FLTRES, FPE_FLTINV,
          FPE_FLTSUB}},
        {SIGILL,
         {ILL_ILLOPC, ILL_ILLOPN, ILL_ILLADR, ILL_ILLTRP, ILL_PRVOPC, ILL_PRVREG, ILL_COPROC,
          ILL_BADSTK}},
    };
    for (const auto& [signo, codes] : kinds) {
        for (int code : codes)
            EXPECT_TRUE(seen.insert(std::string(FaultDescription(signo, code, false))).second)
                << signo << " " << code;
        EXPECT_TRUE(seen.insert(std::string(FaultDescription(signo, SI_USER, false))).second);
        EXPECT_EQ(FaultDescription(signo, SI_USER, false),
                  FaultDescription(signo, SI_TKILL, false));
    }
    EXPECT_TRUE(seen.insert(std::string(FaultDescription(SIGSEGV, SEGV_MAPERR, true))).second);
}

TEST(FixedTextTest, DropsWhatDoesNotFitAndWritesDecimalAddresses) {
    char buffer[8];
    FixedText text(buffer, sizeof buffer);
    text.addDecimal(0);
    text.add("|");
    text.addDecimal(18446744073709551615ull);
    EXPECT_EQ(text.view(), "0|18446");
    char wide[32];
    FixedText full(wide, sizeof wide);
    full.addDecimal(18446744073709551615ull);
    full.addHexByte(0xa5);
    EXPECT_EQ(full.view(), "18446744073709551615a5");
}

} // namespace
} // namespace kalvo

int main(int argc, char** argv) {
    kalvo::g_argc = argc;
    kalvo::g_argv = argv;
    if (kalvo::IsFaultReportRequest(argc, argv))
        return kalvo::RunFaultReport(kalvo::scriptedBox);
    kalvo::test::SetUpTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
