// What the fatal error handler tells the user about a machine fault, and what it may do next.
// The pieces the signal handler itself uses (texts, FixedText, ComposeFaultMessage) allocate
// nothing and call nothing that is unsafe inside a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

namespace FaultText {
inline constexpr std::string_view kTitle = "Обработчик фатальных ошибок";
inline constexpr std::string_view kIntro =
    "В программе Kalvo v 1.2 обнаружена ошибка\nв инструкции  ";
inline constexpr std::string_view kAt = "  которая находится по адресу  ";
inline constexpr std::string_view kDescriptionHead = "\nОписание ошибки:\n";
inline constexpr std::string_view kQuestion = "\n\n\nЗавершить работу программы?";
// Ends the message on standard error instead of the question, which nobody could answer there.
inline constexpr std::string_view kEnded = "\n\nРабота программы завершена.";
// Added to the description when going on would only fault again at once.
inline constexpr std::string_view kCannotGoOn =
    "\nПродолжить работу после этой ошибки невозможно: программа будет завершена при любом "
    "ответе.";
// Instruction texts when there is no instruction to show.
inline constexpr std::string_view kUnreadable = "(недоступна для чтения)";
inline constexpr std::string_view kUndecodable = "(не распознана:";
} // namespace FaultText

// A fixed buffer that text is appended to; what does not fit is dropped.
class FixedText {
public:
    FixedText(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    void add(std::string_view text);
    void addDecimal(uint64_t value);
    void addHexByte(uint8_t value);
    std::string_view view() const { return {m_buffer, m_length}; }

private:
    char* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
};

// The Russian description of a fault kind. stackOverflow: a memory fault at the stack's edge.
std::string_view FaultDescription(int signo, int code, bool stackOverflow);

// Where a message goes: the box asks whether to end; standard error only says that the program
// ends, which it always does when no box could be shown.
enum class FaultMessageForm { Box, StandardError };

// The message: intro, instruction, address in decimal, description, then the box's question
// (after a note when going on is impossible) or the standard-error ending.
void ComposeFaultMessage(FixedText& out, std::string_view instruction, uint64_t address,
                         std::string_view description, bool cannotGoOn, FaultMessageForm form);

// What the handler hands to the report process, as raw bytes over a pipe.
struct FaultRecord {
    static constexpr uint32_t kMagic = 0x4b464c54; // "KFLT"
    static constexpr size_t kMaxBytes = 16;
    uint32_t magic = kMagic;
    int32_t signo = 0;
    int32_t code = 0;     // si_code; <= 0: sent by a process, not raised by an instruction
    uint32_t count = 0;   // instruction bytes that could be read
    uint64_t address = 0; // the instruction pointer
    uint64_t stackPointer = 0;
    uint64_t dataAddress = 0; // si_addr
    uint8_t bytes[kMaxBytes] = {};
};

// The report's answers, carried back as the exit status of the report process.
namespace FaultExit {
inline constexpr int kEnd = 64;          // Yes: end with exit code 0
inline constexpr int kResumeAsIs = 65;   // No, and there is nothing to step over
inline constexpr int kCannotResume = 66; // No, but going on would fault again at once
inline constexpr int kNoBox = 67;        // no box could be shown: the handler reports instead
inline constexpr int kStepBase = 80;     // No: step over kStepBase + n - kStepBase bytes
inline constexpr int kMaxStep = 15;      // the longest machine instruction of any platform here
} // namespace FaultExit

struct DecodedInstruction {
    std::string text; // "mnemonic operands"
    int length = 0;
};

// The first instruction of bytes as the platform's disassembler writes it; nullopt when the
// bytes are no valid instruction.
std::optional<DecodedInstruction> DecodeInstruction(const uint8_t* bytes, size_t count,
                                                    uint64_t address);

enum class FaultResume { StepOver, AsIs, Impossible };

struct FaultPlan {
    std::string message;       // the box's text
    std::string standardError; // the same report for standard error
    FaultResume resume = FaultResume::Impossible;
    int stepLength = 0; // StepOver only
};

// A SIGSEGV whose data address lies this close to the stack pointer is taken for an overflow.
inline constexpr uint64_t kStackEdge = 64 * 1024;

// A memory fault whose data address lies within kStackEdge of the stack pointer.
bool IsStackOverflow(const FaultRecord& record);

// Decodes the instruction, words the message and decides what "No" can do.
FaultPlan PlanFault(const FaultRecord& record);

// The exit status of the report process for the answer given; answer Yes ends.
int FaultExitStatus(const FaultPlan& plan, bool endProgram);

} // namespace kalvo
