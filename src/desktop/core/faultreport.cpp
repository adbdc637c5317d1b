// Fault texts, the box message and the decision what "No" can do after a machine fault.
#include "desktop/core/faultreport.h"

#include <capstone/capstone.h>
#include <csignal>

namespace kalvo {

void FixedText::add(std::string_view text) {
    for (char c : text) {
        if (m_length + 1 >= m_capacity)
            return;
        m_buffer[m_length++] = c;
    }
    if (m_capacity > 0)
        m_buffer[m_length] = '\0';
}

void FixedText::addDecimal(uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    add(std::string_view(text, static_cast<size_t>(n)));
}

void FixedText::addHexByte(uint8_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    const char text[2] = {kDigits[value >> 4], kDigits[value & 15]};
    add(std::string_view(text, 2));
}

std::string_view FaultDescription(int signo, int code, bool stackOverflow) {
    if (code <= 0) {
        switch (signo) {
        case SIGSEGV:
            return "Сигнал нарушения доступа к памяти (SIGSEGV) прислан другим процессом или "
                   "самой программой, а не вызван выполнением инструкции.";
        case SIGBUS:
            return "Сигнал ошибки шины (SIGBUS) прислан другим процессом или самой программой, "
                   "а не вызван выполнением инструкции.";
        case SIGFPE:
            return "Сигнал арифметической ошибки (SIGFPE) прислан другим процессом или самой "
                   "программой, а не вызван выполнением инструкции.";
        case SIGILL:
            return "Сигнал недопустимой инструкции (SIGILL) прислан другим процессом или самой "
                   "программой, а не вызван выполнением инструкции.";
        default:
            return "Сигнал прислан другим процессом.";
        }
    }
    switch (signo) {
    case SIGSEGV:
        if (stackOverflow)
            return "Переполнение стека: программе не хватило памяти стека.";
        switch (code) {
        case SEGV_MAPERR:
            return "Нарушение доступа к памяти: по этому адресу нет памяти программы.";
        case SEGV_ACCERR:
            return "Нарушение доступа к памяти: такой доступ к этой памяти запрещён.";
#ifdef SEGV_BNDERR
        case SEGV_BNDERR:
            return "Нарушение доступа к памяти: адрес вне проверяемых границ.";
#endif
#ifdef SEGV_PKUERR
        case SEGV_PKUERR:
            return "Нарушение доступа к памяти: доступ запрещён ключом защиты памяти.";
#endif
        default:
            return "Нарушение доступа к памяти.";
        }
    case SIGBUS:
        switch (code) {
        case BUS_ADRALN:
            return "Ошибка шины: адрес не выровнен.";
        case BUS_ADRERR:
            return "Ошибка шины: по этому адресу нет данных (например, файл в памяти стал "
                   "короче).";
        case BUS_OBJERR:
            return "Ошибка шины: аппаратная ошибка объекта памяти.";
#ifdef BUS_MCEERR_AR
        case BUS_MCEERR_AR:
        case BUS_MCEERR_AO:
            return "Ошибка шины: неисправимая аппаратная ошибка памяти.";
#endif
        default:
            return "Ошибка шины.";
        }
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return "Целочисленное деление на ноль.";
        case FPE_INTOVF:
            return "Целочисленное переполнение.";
        case FPE_FLTDIV:
            return "Деление на ноль в вычислениях с плавающей точкой.";
        case FPE_FLTOVF:
            return "Переполнение в вычислениях с плавающей точкой.";
        case FPE_FLTUND:
            return "Потеря точности малого числа в вычислениях с плавающей точкой.";
        case FPE_FLTRES:
            return "Неточный результат вычислений с плавающей точкой.";
        case FPE_FLTINV:
            return "Недопустимая операция с плавающей точкой.";
        case FPE_FLTSUB:
            return "Индекс вне допустимого диапазона.";
        default:
            return "Арифметическая ошибка.";
        }
    case SIGILL:
        switch (code) {
        case ILL_ILLOPC:
            return "Недопустимый код операции.";
        case ILL_ILLOPN:
            // What x86 reports for any undefined instruction, ud2 included.
            return "Недопустимая инструкция: неверный код операции или операнд.";
        case ILL_ILLADR:
            return "Недопустимый способ адресации.";
        case ILL_ILLTRP:
            return "Недопустимая ловушка.";
        case ILL_PRVOPC:
            return "Привилегированная инструкция.";
        case ILL_PRVREG:
            return "Привилегированный регистр.";
        case ILL_COPROC:
            return "Ошибка сопроцессора.";
        case ILL_BADSTK:
            return "Ошибка внутреннего стека процессора.";
        default:
            return "Недопустимая инструкция.";
        }
    default:
        return "Неизвестная ошибка.";
    }
}

void ComposeFaultMessage(FixedText& out, std::string_view instruction, uint64_t address,
                         std::string_view description, bool cannotGoOn, FaultMessageForm form) {
    out.add(FaultText::kIntro);
    out.add(instruction);
    out.add(FaultText::kAt);
    out.addDecimal(address);
    out.add(FaultText::kDescriptionHead);
    out.add(description);
    if (form == FaultMessageForm::StandardError) {
        out.add(FaultText::kEnded);
        return;
    }
    if (cannotGoOn)
        out.add(FaultText::kCannotGoOn);
    out.add(FaultText::kQuestion);
}

std::optional<DecodedInstruction> DecodeInstruction(const uint8_t* bytes, size_t count,
                                                    uint64_t address) {
#if defined(__x86_64__)
    const cs_arch arch = CS_ARCH_X86;
    const cs_mode mode = CS_MODE_64;
#elif defined(__i386__)
    const cs_arch arch = CS_ARCH_X86;
    const cs_mode mode = CS_MODE_32;
#elif defined(__aarch64__)
    const cs_arch arch = CS_ARCH_ARM64;
    const cs_mode mode = CS_MODE_LITTLE_ENDIAN;
#else
    return std::nullopt;
#endif
    csh handle = 0;
    if (count == 0 || cs_open(arch, mode, &handle) != CS_ERR_OK)
        return std::nullopt;
    cs_insn* insn = nullptr;
    std::optional<DecodedInstruction> result;
    if (cs_disasm(handle, bytes, count, address, 1, &insn) == 1) {
        DecodedInstruction decoded;
        decoded.text = insn[0].mnemonic;
        if (insn[0].op_str[0] != '\0') {
            decoded.text += ' ';
            decoded.text += insn[0].op_str;
        }
        decoded.length = insn[0].size;
        result = std::move(decoded);
        cs_free(insn, 1);
    }
    cs_close(&handle);
    return result;
}

bool IsStackOverflow(const FaultRecord& record) {
    if (record.signo != SIGSEGV || record.code <= 0)
        return false;
    const uint64_t sp = record.stackPointer;
    const uint64_t data = record.dataAddress;
    return data + kStackEdge >= sp && data <= sp + kStackEdge;
}

FaultPlan PlanFault(const FaultRecord& record) {
    FaultPlan plan;
    const size_t count =
        record.count < FaultRecord::kMaxBytes ? record.count : FaultRecord::kMaxBytes;
    const std::optional<DecodedInstruction> decoded =
        DecodeInstruction(record.bytes, count, record.address);
    const bool overflow = IsStackOverflow(record);

    std::string instruction;
    if (decoded) {
        instruction = decoded->text;
    } else if (count == 0) {
        instruction = std::string(FaultText::kUnreadable);
    } else {
        instruction = std::string(FaultText::kUndecodable);
        char buffer[4];
        for (size_t i = 0; i < count; ++i) {
            FixedText hex(buffer, sizeof buffer);
            hex.add(" ");
            hex.addHexByte(record.bytes[i]);
            instruction += hex.view();
        }
        instruction += ')';
    }

    if (record.code <= 0) {
        // Nothing faulted: the program was only interrupted and can simply go on.
        plan.resume = FaultResume::AsIs;
    } else if (decoded && !overflow && decoded->length > 0 &&
               decoded->length <= FaultExit::kMaxStep) {
        plan.resume = FaultResume::StepOver;
        plan.stepLength = decoded->length;
    } else {
        // Unreadable or unknown code runs into the same fault again, and so does any step on a
        // stack that is already full.
        plan.resume = FaultResume::Impossible;
    }

    const std::string_view description = FaultDescription(record.signo, record.code, overflow);
    const bool cannotGoOn = plan.resume == FaultResume::Impossible;
    char buffer[4096];
    FixedText box(buffer, sizeof buffer);
    ComposeFaultMessage(box, instruction, record.address, description, cannotGoOn,
                        FaultMessageForm::Box);
    plan.message = std::string(box.view());
    FixedText standardError(buffer, sizeof buffer);
    ComposeFaultMessage(standardError, instruction, record.address, description, cannotGoOn,
                        FaultMessageForm::StandardError);
    plan.standardError = std::string(standardError.view());
    return plan;
}

int FaultExitStatus(const FaultPlan& plan, bool endProgram) {
    if (endProgram)
        return FaultExit::kEnd;
    switch (plan.resume) {
    case FaultResume::StepOver:
        return FaultExit::kStepBase + plan.stepLength;
    case FaultResume::AsIs:
        return FaultExit::kResumeAsIs;
    case FaultResume::Impossible:
        return FaultExit::kCannotResume;
    }
    return FaultExit::kCannotResume;
}

} // namespace kalvo
