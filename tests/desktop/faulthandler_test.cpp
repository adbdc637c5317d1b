// The fatal error handler: real faults in child processes, the report process's box answered
// from a script, and the wording and decisions of the report on their own.
#include "desktop/core/faultreport.h"
#include "desktop/faulthandler.h"
#include "testenv.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/mman.h>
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
    .globl kalvo_test_read_above_stack
kalvo_test_read_above_stack:
    movq %rsp, %rax
    movq %rdi, %rsp
    movq 8(%rsp), %rcx
    movq %rax, %rsp
    ret
)");
// Each assembly routine starts with the instruction that faults, so the address the handler
// reports is the routine's own address; called with a null target, this one stores to address
// zero.
extern "C" void kalvo_test_write_null(int* target);
// A divisor of zero makes the first instruction fault whatever the dividend left in edx:eax, so
// the first argument plays no part.
extern "C" int kalvo_test_divide_by_zero(int unused, int divisor);
// The ud2 instruction always raises an invalid-opcode fault; its two bytes are what a step over
// must skip.
extern "C" void kalvo_test_ud2();
// The test expects this routine's bytes, 06 followed by the ret, to be reported as not recognised,
// and the fault as one that cannot be stepped over.
extern "C" void kalvo_test_bad_opcode();
// Runs on the stack pointer given and reads the word just above it.
extern "C" void kalvo_test_read_above_stack(char* stackPointer);
#endif

namespace kalvo {
namespace {

// The script of the report process, set by the test before the child faults.
constexpr const char* kAnswerVariable = "KALVO_TEST_FAULT_ANSWER"; // yes, no, nobox, qt
// Path of the file the scripted box writes its fields to; the parent reads it back after the child
// ends.
constexpr const char* kLogVariable = "KALVO_TEST_FAULT_LOG";

// Set by main before anything else, so that the "qt" answer can hand the real arguments to
// ShowFaultBox when this binary runs as the report process.
int g_argc = 0;
char** g_argv = nullptr;

// The box as the report process would show it, written to the log: fields separated by NUL.
std::optional<PromptAnswer> scriptedBox(const MessageRequest& request) {
    // An unset answer variable reads as the empty string, which falls through to no answer at all,
    // as "nobox" does.
    const std::string answer = std::getenv(kAnswerVariable) ? std::getenv(kAnswerVariable) : "";
    // "qt" bypasses the script and the log: the real box code decides whether a box can be seen,
    // so boxShown stays false in those children.
    if (answer == "qt")
        return ShowFaultBox(g_argc, g_argv, request);
    if (const char* log = std::getenv(kLogVariable)) {
        // Fields are joined by NUL in the order title, text, icon, buttons, default button, with
        // the enums as integers; runFaultingChild splits them in the same order.
        std::string record = request.title + '\0' + request.text + '\0' +
                             std::to_string(static_cast<int>(request.icon)) + '\0' +
                             std::to_string(static_cast<int>(request.buttons)) + '\0' +
                             std::to_string(static_cast<int>(request.defaultButton));
        test::WriteBytes(log, record);
    }
    // Only "yes" and "no" give an answer; anything else returns no answer, as a box closed without
    // a choice would.
    if (answer == "yes")
        return PromptAnswer::Yes;
    if (answer == "no")
        return PromptAnswer::No;
    return std::nullopt;
}

// The address is written in decimal and the instruction has two spaces on each side, e.g. "ud2" at
// 4198400 reads "в инструкции  ud2  которая находится по адресу  4198400", followed by three
// newlines before the question.
std::string expectedMessage(const std::string& instruction, uint64_t address,
                            const std::string& description) {
    return "В программе Kalvo v 1.2 обнаружена ошибка\nв инструкции  " + instruction +
           "  которая находится по адресу  " + std::to_string(address) + "\nОписание ошибки:\n" +
           description + "\n\n\nЗавершить работу программы?";
}

// The same report on standard error, where no question is asked.
std::string expectedStandardError(const std::string& instruction, uint64_t address,
                                  const std::string& description) {
    // Unlike the box text it starts with the title line, has two newlines instead of three before
    // the closing line, and states that the program ended instead of asking.
    return "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 обнаружена ошибка\nв "
           "инструкции  " +
           instruction + "  которая находится по адресу  " + std::to_string(address) +
           "\nОписание ошибки:\n" + description + "\n\nРабота программы завершена.\n";
}

// Appended straight after the description whenever the plan says the program cannot go on.
const std::string kCannotGoOn = std::string(FaultText::kCannotGoOn);

// What the parent learns about one faulting child once it has ended or been killed.
struct ChildOutcome {
    // Raw status from waitpid; read it through exitedWith and killedBy.
    int status = 0;
    bool hung = false;   // still running after a minute: a box nobody answers
    bool wentOn = false; // reached the line after the fault
    bool boxShown = false;
    // Filled from the NUL-separated log; all stay empty when no scripted box was written.
    std::string title, text, icon, buttons, defaultButton;
    std::string standardError;
};

// Forks a child that installs the handler, prepares (e.g. limits) and faults; the report
// process answers as told.
ChildOutcome runFaultingChild(const std::string& answer, const std::function<void()>& fault,
                              const std::function<void()>& prepare = {}) {
    // The three paths are the child's only channels back: the box log, a marker that it ran past
    // the fault, and its redirected standard error.
    test::ScratchDir dir;
    const std::string log = dir.file("box");
    const std::string wentOn = dir.file("went-on");
    const std::string errors = dir.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own process group, which the report process joins: a hang is ended whole.
        setpgid(0, 0);
        // Set in the child only, so the report process started from its handler inherits them and
        // scriptedBox follows the answer given for this case.
        setenv(kAnswerVariable, answer.c_str(), 1);
        setenv(kLogVariable, log.c_str(), 1);
        // No core files from the children that the tests let die by a signal.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // Truncated on open, so an empty file proves that nothing was written to standard error,
        // which several tests compare with "".
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        // Exit code 3 marks a handler that could not be installed, apart from the fault outcomes
        // 42 and 0.
        if (!InstallFaultHandler())
            _exit(3);
        // Runs after the handler is installed, so limits and environment set here apply to the
        // fault and to the report process it starts.
        if (prepare)
            prepare();
        fault();
        // Reached only when the handler resumed the program; the marker file and code 42 prove it,
        // code 4 meaning the marker could not be created.
        const int mark = open(wentOn.c_str(), O_WRONLY | O_CREAT, 0666);
        _exit(mark >= 0 ? 42 : 4);
    }
    ChildOutcome outcome;
    EXPECT_GT(pid, 0);
    pid_t ended = 0;
    // Polls every 5 ms for at most 12000 rounds, that is 60 seconds, before the child counts as
    // hung.
    for (int i = 0; i < 12000 && ended == 0; ++i) {
        ended = waitpid(pid, &outcome.status, WNOHANG);
        if (ended == 0) {
            const timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
    }
    // The negative pid kills the whole process group, the report process included, so a box nobody
    // answers does not outlive the test.
    if (ended == 0) {
        outcome.hung = true;
        kill(-pid, SIGKILL);
        ended = waitpid(pid, &outcome.status, 0);
        ADD_FAILURE() << "the faulting child did not end";
    }
    EXPECT_EQ(ended, pid);
    outcome.wentOn = test::FileExists(wentOn);
    outcome.standardError = test::ReadBytes(errors);
    std::string record;
    // The log exists only if the scripted box wrote it, which marks a box as shown.
    if (test::ReadBytes(log, record)) {
        outcome.boxShown = true;
        std::string* fields[] = {&outcome.title, &outcome.text, &outcome.icon, &outcome.buttons,
                                 &outcome.defaultButton};
        // Each field runs to the next NUL; once none is left, the current field takes the rest and
        // any later ones are empty, e.g. "T\0X\0 1\0 2\0 1" gives title T, text X, icon 1, buttons
        // 2, default 1.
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

// The routine's address as an integer, which is also the fault address since its first instruction
// faults.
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

// Three faults that can be stepped over, each with the instruction text in Intel syntax and the
// description the report must give.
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
// A no-op expression, so the macro can stand as a statement in both builds.
#define SKIP_WHEN_SANITIZED() static_cast<void>(0)
#endif

TEST(FaultHandler, BoxNamesTheInstructionAddressAndKindExactly) {
    SKIP_WHEN_SANITIZED();
    for (const RealFault& f : realFaults()) {
        SCOPED_TRACE(f.name);
        // Answered "no" so the box fields are logged and the child may go on afterwards.
        const ChildOutcome child = runFaultingChild("no", f.fault);
        ASSERT_TRUE(child.boxShown) << "status " << child.status << ", standard error:\n"
                                    << child.standardError;
        EXPECT_EQ(child.title, "Обработчик фатальных ошибок");
        EXPECT_EQ(child.text, expectedMessage(f.instruction, f.address, f.description));
        EXPECT_EQ(child.icon, std::to_string(static_cast<int>(PromptIcon::Error)));
        EXPECT_EQ(child.buttons, std::to_string(static_cast<int>(PromptButtons::YesNo)));
        // No is the default button, so a box dismissed with Enter does not end the program.
        EXPECT_EQ(child.defaultButton, std::to_string(static_cast<int>(PromptAnswer::No)));
    }
}

TEST(FaultHandler, NoStepsOverTheFaultAndTheProgramGoesOn) {
    SKIP_WHEN_SANITIZED();
    for (const RealFault& f : realFaults()) {
        SCOPED_TRACE(f.name);
        // On "no" the handler steps over the faulting instruction, the routine returns and the
        // child reaches the marker and exit code 42; standard error stays empty because the box
        // took the message.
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
        // On "yes" the child ends with code 0 before it can reach the marker.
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
                 // The volatile array and the read of frame[0] after the recursive call keep every
                 // frame alive and stop the call from becoming a loop; 1<<30 frames of 4 KiB far
                 // exceed the 1 MiB limit set below.
                 volatile char frame[4096];
                 frame[0] = static_cast<char>(depth);
                 return depth == 0 ? 0 : dive(depth - 1) + frame[0];
             };
             dive(1 << 30);
         },
         [] {
             // A 1 MiB stack limit makes the overflow come quickly.
             const rlimit stack{1 << 20, 1 << 20};
             setrlimit(RLIMIT_STACK, &stack);
         },
         SIGSEGV, "Переполнение стека: программе не хватило памяти стека."},
        {"call through null",
         [] {
             // Volatile, so the compiler cannot see that the target is null; the call jumps to
             // address zero, where the instruction cannot even be read.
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
        // Stepping over would even seem to work here, but on a stack that really ran out the
        // next push faults again: a fault just above the stack pointer is a stack fault too.
        {"read just above the stack pointer",
         [] {
             // Two pages are mapped and the second unmapped, so the stack pointer given is the
             // last word of the first page and the read at sp+8 lands on the first byte of the
             // gap.
             const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
             auto* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
             // Exit code 6 marks a setup failure; the child is then not killed by a signal and the
             // case fails.
             if (pages == MAP_FAILED || munmap(pages + page, page) != 0)
                 _exit(6);
             kalvo_test_read_above_stack(pages + page - 8);
         },
         {},
         SIGSEGV,
         "Переполнение стека: программе не хватило памяти стека."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome no = runFaultingChild("no", c.fault, c.prepare);
        ASSERT_TRUE(no.boxShown);
        // The description, the note that the program cannot go on, and the question follow one
        // another with nothing between.
        EXPECT_NE(no.text.find("\nОписание ошибки:\n" + c.description + kCannotGoOn +
                               "\n\n\nЗавершить работу программы?"),
                  std::string::npos)
            << no.text;
        EXPECT_FALSE(no.wentOn);
        // On "no" such a child dies by the fault's own signal instead of faulting again.
        EXPECT_TRUE(killedBy(no.status, c.signo)) << no.status;

        const ChildOutcome yes = runFaultingChild("yes", c.fault, c.prepare);
        EXPECT_TRUE(exitedWith(yes.status, 0)) << yes.status;
    }
}

TEST(FaultHandler, CodeThatCannotBeReadOrDecodedIsNamedSo) {
    SKIP_WHEN_SANITIZED();
    // Called through null, the fault address is zero and nothing can be read there, so the
    // instruction is named unreadable.
    const ChildOutcome null = runFaultingChild("no", [] {
        void (*volatile target)() = nullptr;
        target();
    });
    EXPECT_EQ(null.text,
              expectedMessage("(недоступна для чтения)", 0,
                              "Нарушение доступа к памяти: по этому адресу нет памяти программы." +
                                  kCannotGoOn));
    // The byte dump goes on past 06 c3 with whatever follows the routine in memory, so only the
    // start and the address are compared.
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
    // kill delivers each signal with code SI_USER, so there is no faulting instruction to skip:
    // kill returns and the child reaches the marker.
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

// Where no person can see a box (no display, or a platform that draws in memory only, as
// headless runs use) the report process shows none: the message goes to standard error,
// without a question, and the program ends with the signal's status instead of waiting for ever
// for an answer.
TEST(FaultHandler, WhereNobodyCanSeeABoxTheMessageGoesToStandardError) {
    SKIP_WHEN_SANITIZED();
    struct Case {
        const char* name;
        const char* platform; // QT_QPA_PLATFORM, nullptr: unset
        const char* display;  // DISPLAY, nullptr: unset
    };
    const std::vector<Case> cases = {
        {"no display at all", nullptr, nullptr},
        {"offscreen", "offscreen", nullptr},
        {"offscreen beside a display", "offscreen", ":99"},
        {"offscreen first in a list", "offscreen;xcb", ":99"},
        {"minimal", "minimal", nullptr},
        {"xcb without a display", "xcb", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // WAYLAND_DISPLAY is removed in every case so only the two listed variables decide; they
        // are read by the report process started at fault time, which is why changing them after
        // install counts.
        const auto prepare = [&c] {
            unsetenv("WAYLAND_DISPLAY");
            if (c.platform)
                setenv("QT_QPA_PLATFORM", c.platform, 1);
            else
                unsetenv("QT_QPA_PLATFORM");
            if (c.display)
                setenv("DISPLAY", c.display, 1);
            else
                unsetenv("DISPLAY");
        };
#if defined(__x86_64__)
        // The "qt" answer lets the real box code decide; with no box possible it writes to
        // standard error and the child dies by SIGSEGV.
        const ChildOutcome child = runFaultingChild(
            "qt", [] { kalvo_test_write_null(nullptr); }, prepare);
        ASSERT_FALSE(child.hung);
        EXPECT_TRUE(killedBy(child.status, SIGSEGV)) << child.status;
        EXPECT_FALSE(child.wentOn);
        EXPECT_EQ(child.standardError,
                  expectedStandardError(
                      "mov dword ptr [rdi], 1", reinterpret_cast<uint64_t>(&kalvo_test_write_null),
                      "Нарушение доступа к памяти: по этому адресу нет памяти программы."));
#endif
        // A signal sent by a process as well; it names whatever instruction was running.
        const ChildOutcome sent = runFaultingChild(
            "qt", [] { kill(getpid(), SIGBUS); }, prepare);
        ASSERT_FALSE(sent.hung);
        EXPECT_TRUE(killedBy(sent.status, SIGBUS)) << sent.status;
        EXPECT_FALSE(sent.wentOn);
        // The instruction running when kill arrived is unknown in advance, so only the fixed head
        // and tail are compared.
        const std::string head = "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 "
                                 "обнаружена ошибка\nв инструкции  ";
        EXPECT_EQ(sent.standardError.rfind(head, 0), 0u) << sent.standardError;
        const std::string tail = "\nОписание ошибки:\n" +
                                 std::string(FaultDescription(SIGBUS, SI_USER, false)) +
                                 "\n\nРабота программы завершена.\n";
        // Checked first because substr would throw if the tail were longer than the output.
        ASSERT_GE(sent.standardError.size(), tail.size());
        EXPECT_EQ(sent.standardError.substr(sent.standardError.size() - tail.size()), tail);
    }
}

TEST(FaultHandler, ABoxIsShownOnlyWhereAPersonCanSeeIt) {
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool seen;
    };
    // The table expects empty strings to count as unset, xcb to need DISPLAY even beside a Wayland
    // socket, offscreen and the minimal platforms, with or without options, never to be seen, and
    // a list such as "xcb;offscreen" to be judged by its first entry.
    const std::vector<Case> cases = {
        {nullptr, ":0", nullptr, true},
        {"", nullptr, "wayland-0", true},
        {nullptr, nullptr, nullptr, false},
        {"", "", "", false},
        {"xcb", ":0", nullptr, true},
        {"xcb", nullptr, "wayland-0", false},
        {"wayland", nullptr, "wayland-0", true},
        {"offscreen", ":0", "wayland-0", false},
        {"minimal", ":0", nullptr, false},
        {"minimalegl", ":0", nullptr, false},
        {"offscreen:fontengine=freetype", ":0", nullptr, false},
        {"xcb;offscreen", ":0", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "(unset)") + " / " +
                     (c.display ? c.display : "(unset)"));
        EXPECT_EQ(FaultBoxCanBeSeen(c.platform, c.display, c.wayland), c.seen);
    }
}

// When no report process can be started (no process may be created: an unprivileged user with
// a process limit of 0), the handler words the message itself, the instruction as its bytes.
TEST(FaultHandler, WithoutAReportProcessTheHandlerWritesTheMessageItself) {
    SKIP_WHEN_SANITIZED();
    // Dropping to another user needs root; for root the process limit would not stop a new
    // process.
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to drop to another user";
#if !defined(__x86_64__)
    GTEST_SKIP() << "the faulting instruction is x86-64 code";
#else
    const ChildOutcome child = runFaultingChild(
        "no", [] { kalvo_test_ud2(); },
        [] {
            // The limit of zero processes is set first and the user dropped after it, group before
            // user since the group can no longer change once the user is dropped; exit code 5
            // marks a failed setup.
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_NPROC, &none) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(5);
        });
    EXPECT_FALSE(child.boxShown);
    EXPECT_TRUE(killedBy(child.status, SIGILL)) << child.status;
    // The handler, with no report process, dumps the bytes itself: 0f 0b for ud2, then the ret and
    // whatever follows.
    const std::string head = "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 обнаружена "
                             "ошибка\nв инструкции  (не распознана: 0f 0b c3 ";
    EXPECT_EQ(child.standardError.rfind(head, 0), 0u) << child.standardError;
    const std::string tail =
        ")  которая находится по адресу  " + std::to_string(addressOf(&kalvo_test_ud2)) +
        "\nОписание ошибки:\nНедопустимая инструкция: неверный код операции или "
        "операнд." +
        "\n\nРабота программы завершена.\n";
    ASSERT_GE(child.standardError.size(), tail.size());
    EXPECT_EQ(child.standardError.substr(child.standardError.size() - tail.size()), tail);
#endif
}

// Polls until done() holds or ten seconds have passed.
bool waitFor(const std::function<bool()>& done) {
    // 2000 rounds of 5 ms make the ten seconds; done() is asked once more after the last pause.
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
    // SigCgt holds the mask of caught signals as 16 hex digits after the 8-character label;
    // SIGSEGV is signal 11, so its bit is bit 10, value 0x400.
    const size_t at = status.find("SigCgt:\t");
    if (at == std::string::npos)
        return false;
    const unsigned long long caught = std::stoull(status.substr(at + 8, 16), nullptr, 16);
    return caught & (1ull << (SIGSEGV - 1));
}

// The editor itself installs the handler while starting; its report process is this same
// program. Started as headless runs start it, on the offscreen platform, it shows no box that
// nobody could answer: the message goes to standard error and the editor ends by itself.
TEST(FaultHandler, TheEditorReportsThroughItsOwnReportMode) {
    SKIP_WHEN_SANITIZED();
    test::ScratchDir dir;
    const std::string errors = dir.file("stderr");
    const pid_t editor = fork();
    if (editor == 0) {
        setpgid(0, 0);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(KALVO_PROGRAM, KALVO_PROGRAM, static_cast<char*>(nullptr));
        // Exit code 127 marks a program that could not be started.
        _exit(127);
    }
    ASSERT_GT(editor, 0);
    // The SIGSEGV is sent only once the editor catches it; sent earlier, the default action would
    // kill it with no report at all.
    EXPECT_TRUE(waitFor([&] { return catchesSegv(editor); }));
    kill(editor, SIGSEGV);
    int status = 0;
    pid_t ended = 0;
    // Up to six waits of ten seconds, a minute in all, before the editor is taken as waiting for
    // an answer.
    for (int i = 0; i < 6 && ended == 0; ++i)
        waitFor([&] { return (ended = waitpid(editor, &status, WNOHANG)) != 0; });
    if (ended == 0) {
        kill(-editor, SIGKILL);
        ended = waitpid(editor, &status, 0);
        ADD_FAILURE() << "the editor waited for an answer nobody could give";
    }
    ASSERT_EQ(ended, editor);
    EXPECT_TRUE(killedBy(status, SIGSEGV)) << status;
    const std::string text = test::ReadBytes(errors);
    const std::string head = "Обработчик фатальных ошибок\nВ программе Kalvo v 1.2 обнаружена "
                             "ошибка\nв инструкции  ";
    // Searched anywhere rather than at the start, since the editor may write other lines to
    // standard error first.
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    // Decoded by the report process, not the handler's byte dump.
    EXPECT_EQ(text.find("(не распознана", at), std::string::npos) << text;
    const std::string tail = "\nОписание ошибки:\n" +
                             std::string(FaultDescription(SIGSEGV, SI_USER, false)) +
                             "\n\nРабота программы завершена.\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

// A user's file that happens to carry the report argument's name is opened, not reported.
TEST(FaultReportRequest, NeedsTheArgumentAndThePipesOfTheHandler) {
    // Writable arrays, because argv is an array of char pointers.
    char program[] = "kalvo";
    char marker[] = "--kalvo-fault-report";
    char other[] = "file.hex";
    char* withMarker[] = {program, marker, nullptr};
    char* withMarkerAndFile[] = {program, marker, other, nullptr};
    // Without the environment variable the marker argument alone is not a request.
    unsetenv(kFaultReportEnvironment);
    EXPECT_FALSE(IsFaultReportRequest(2, withMarker));

    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    // The variable carries two descriptors as "read,write", here the two ends of a real pipe.
    const std::string fds = std::to_string(pipes[0]) + "," + std::to_string(pipes[1]);
    setenv(kFaultReportEnvironment, fds.c_str(), 1);
    EXPECT_TRUE(IsFaultReportRequest(2, withMarker));
    // An extra argument after the marker makes it a file to open, not a report.
    EXPECT_FALSE(IsFaultReportRequest(3, withMarkerAndFile));
    char* withFile[] = {program, other, nullptr};
    EXPECT_FALSE(IsFaultReportRequest(2, withFile));
    // Descriptors that are no pipes do not count either.
    test::ScratchDir dir;
    test::WriteBytes(dir.file("plain"), "x");
    const int plain = open(dir.file("plain").c_str(), O_RDONLY);
    // Both descriptors naming a plain file, or text that is no pair of numbers, are refused too.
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
        // The stack pointer and the data address of the fault decide whether it counts as a stack
        // fault.
        uint64_t sp, data;
        std::string instruction;
        FaultResume resume;
        // Bytes to skip on StepOver: 2 for ud2, 6 for the store, 0 whenever the program is not
        // stepped.
        int step;
        bool stackFault = false;
    };
#if defined(__x86_64__)
    // A data address 8 below the stack pointer, or anywhere from just above it up to kStackEdge
    // above, is a stack fault that cannot be stepped over; one byte past that edge the same store
    // steps over its 6 bytes.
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
         0,
         true},
        {"read just above the stack pointer",
         SIGSEGV,
         SEGV_MAPERR,
         {0x48, 0x8b, 0x4c, 0x24, 0x08},
         0x7fff0000,
         0x7fff0008,
         "mov rcx, qword ptr [rsp + 8]",
         FaultResume::Impossible,
         0,
         true},
        {"store at the far edge above the stack",
         SIGSEGV,
         SEGV_MAPERR,
         {0xc7, 0x07, 0x01, 0, 0, 0},
         0x7fff0000,
         0x7fff0000 + kStackEdge,
         "mov dword ptr [rdi], 1",
         FaultResume::Impossible,
         0,
         true},
        {"store just beyond the edge above the stack",
         SIGSEGV,
         SEGV_MAPERR,
         {0xc7, 0x07, 0x01, 0, 0, 0},
         0x7fff0000,
         0x7fff0000 + kStackEdge + 1,
         "mov dword ptr [rdi], 1",
         FaultResume::StepOver,
         6},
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
        // A fixed instruction address, so the decimal address in the expected texts is known.
        record.address = 4198400;
        record.stackPointer = c.sp;
        record.dataAddress = c.data;
        // The count tells the plan how many of the record's bytes are valid; an empty list means
        // nothing could be read.
        record.count = static_cast<uint32_t>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), record.bytes);
        const FaultPlan plan = PlanFault(record);
        EXPECT_EQ(plan.resume, c.resume);
        EXPECT_EQ(plan.stepLength, c.step);
        EXPECT_EQ(IsStackOverflow(record), c.stackFault);
        // The stack-fault flag selects the stack wording of the description.
        const std::string description(FaultDescription(c.signo, c.code, c.stackFault));
        EXPECT_EQ(plan.message,
                  expectedMessage(c.instruction, 4198400,
                                  description +
                                      (c.resume == FaultResume::Impossible ? kCannotGoOn : "")));
        // plan.standardError lacks the title line and the final newline, which the test adds
        // before comparing.
        EXPECT_EQ("Обработчик фатальных ошибок\n" + plan.standardError + "\n",
                  expectedStandardError(c.instruction, 4198400, description));
        // With true as the second argument, every case here maps to FaultExit::kEnd.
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
        // insert returns false for a text already seen, so any two codes sharing a description
        // fail.
        for (int code : codes)
            EXPECT_TRUE(seen.insert(std::string(FaultDescription(signo, code, false))).second)
                << signo << " " << code;
        EXPECT_TRUE(seen.insert(std::string(FaultDescription(signo, SI_USER, false))).second);
        // SI_USER and SI_TKILL, both signals sent by a process, share one description per signal.
        EXPECT_EQ(FaultDescription(signo, SI_USER, false),
                  FaultDescription(signo, SI_TKILL, false));
    }
    EXPECT_TRUE(seen.insert(std::string(FaultDescription(SIGSEGV, SEGV_MAPERR, true))).second);
}

TEST(FixedTextTest, DropsWhatDoesNotFitAndWritesDecimalAddresses) {
    char buffer[8];
    // Text that does not fit is dropped: after "0|" only five digits of the maximum value fit,
    // giving seven characters in the eight-byte buffer.
    FixedText text(buffer, sizeof buffer);
    text.addDecimal(0);
    text.add("|");
    text.addDecimal(18446744073709551615ull);
    EXPECT_EQ(text.view(), "0|18446");
    char wide[32];
    FixedText full(wide, sizeof wide);
    full.addDecimal(18446744073709551615ull);
    // The byte is written as two lower-case hex digits after the decimal number.
    full.addHexByte(0xa5);
    EXPECT_EQ(full.view(), "18446744073709551615a5");
}

} // namespace
} // namespace kalvo

// The test binary is also the report process its fault handler starts: with a report request it
// runs the report with the scripted box instead of the tests, before gtest can parse the
// arguments.
int main(int argc, char** argv) {
    kalvo::g_argc = argc;
    kalvo::g_argv = argv;
    if (kalvo::IsFaultReportRequest(argc, argv))
        return kalvo::RunFaultReport(kalvo::scriptedBox);
    // Set up only for test runs, never in report mode.
    kalvo::test::SetUpTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
