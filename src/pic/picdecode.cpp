// Reads program words as instructions of the 14-bit and 16-bit PIC instruction sets.
#include "pic/picdecode.h"

#include <array>
#include <cstdio>

namespace kalvo {

namespace {

std::string hex(unsigned value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

PicInstruction op(std::string text, int words = 1) {
    return {true, words, std::move(text)};
}

PicInstruction none() {
    return {};
}

// Two's complement of the low `bits` bits.
int sext(unsigned value, int bits) {
    const unsigned sign = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return static_cast<int>(value ^ sign) - static_cast<int>(sign);
}

// ---- 14-bit mid-range, classic and enhanced --------------------------------------------------

std::string file7(unsigned w) {
    return hex(w & 0x7F, 2);
}

std::string dest14(unsigned w) {
    return (w & 0x80) ? "F" : "W";
}

// The byte-oriented operations 00 oooo dfff ffff with a destination, by oooo (2 to 15).
constexpr std::array<const char*, 16> kByteOps14 = {
    nullptr, nullptr, "SUBWF", "DECF",   "IORWF", "ANDWF", "XORWF", "ADDWF",
    "MOVF",  "COMF",  "INCF",  "DECFSZ", "RRF",   "RLF",   "SWAPF", "INCFSZ"};

std::string fsrName(unsigned n) {
    return n ? "FSR1" : "FSR0";
}

PicInstruction decodeMisc14(unsigned w, bool enhanced) {
    // 00 0000 0xxx xxxx
    switch (w) {
    case 0x0008:
        return op("RETURN");
    case 0x0009:
        return op("RETFIE");
    case 0x0062:
        return op("OPTION");
    case 0x0063:
        return op("SLEEP");
    case 0x0064:
        return op("CLRWDT");
    case 0x0065:
    case 0x0066:
    case 0x0067:
        return op("TRIS " + hex(w & 0x07, 2));
    default:
        break;
    }
    // 00 0000 0xx0 0000; on enhanced parts 0x0020 is MOVLB 0.
    if ((w & 0x1F) == 0 && w < 0x80 && !(enhanced && w == 0x0020))
        return op("NOP");
    if (!enhanced)
        return none();
    if (w == 0x0001)
        return op("RESET");
    if (w == 0x000A)
        return op("CALLW");
    if (w == 0x000B)
        return op("BRW");
    if (w >= 0x0010 && w <= 0x001F) {
        // 00 0000 0001 cnmm: MOVIW (c 0) or MOVWI (c 1), FSRn with pre/post increment/decrement
        const std::string mnem = (w & 0x08) ? "MOVWI " : "MOVIW ";
        const std::string fsr = fsrName((w >> 2) & 1);
        static constexpr std::array<const char*, 4> pre = {"++", "--", "", ""};
        static constexpr std::array<const char*, 4> post = {"", "", "++", "--"};
        return op(mnem + pre[w & 3] + fsr + post[w & 3]);
    }
    if (w >= 0x0020 && w <= 0x003F)
        return op("MOVLB " + hex(w & 0x1F, 2));
    return none();
}

PicInstruction decode14(unsigned address, unsigned w, bool enhanced) {
    // A word with bits above the 14 is no 14-bit instruction: most likely a PIC18 file read
    // with the wrong data format.
    if (w > 0x3FFF)
        return none();
    const unsigned top = w >> 12;
    if (top == 0) {
        const unsigned o = (w >> 8) & 0x0F;
        if (o == 0) {
            if (w & 0x80)
                return op("MOVWF " + file7(w));
            return decodeMisc14(w, enhanced);
        }
        if (o == 1) {
            if (w & 0x80)
                return op("CLRF " + file7(w));
            // Classic parts ignore the low seven bits; enhanced ones the low two.
            if (enhanced ? (w <= 0x0103) : true)
                return op("CLRW");
            return none();
        }
        return op(std::string(kByteOps14[o]) + " " + file7(w) + ", " + dest14(w));
    }
    if (top == 1) {
        static constexpr std::array<const char*, 4> bitOps = {"BCF", "BSF", "BTFSC", "BTFSS"};
        return op(std::string(bitOps[(w >> 10) & 3]) + " " + file7(w) + ", " +
                  std::to_string((w >> 7) & 7));
    }
    if (top == 2)
        return op(std::string((w & 0x0800) ? "GOTO " : "CALL ") + hex(w & 0x7FF, 3));

    // 11 xxxx: literal operations, and on enhanced parts the newer ones in the spare codes.
    const unsigned sub = (w >> 8) & 0x0F;
    const std::string k8 = hex(w & 0xFF, 2);
    if (!enhanced) {
        switch (sub) {
        case 0x0:
        case 0x1:
        case 0x2:
        case 0x3:
            return op("MOVLW " + k8);
        case 0x4:
        case 0x5:
        case 0x6:
        case 0x7:
            return op("RETLW " + k8);
        case 0x8:
            return op("IORLW " + k8);
        case 0x9:
            return op("ANDLW " + k8);
        case 0xA:
            return op("XORLW " + k8);
        case 0xC:
        case 0xD:
            return op("SUBLW " + k8);
        case 0xE:
        case 0xF:
            return op("ADDLW " + k8);
        default:
            return none();
        }
    }
    switch (sub) {
    case 0x0:
        return op("MOVLW " + k8);
    case 0x1:
        if (w & 0x80)
            return op("MOVLP " + hex(w & 0x7F, 2));
        return op("ADDFSR " + fsrName((w >> 6) & 1) + ", " + std::to_string(sext(w, 6)));
    case 0x2:
    case 0x3:
        return op("BRA " + hex((address + 1 + static_cast<unsigned>(sext(w, 9))) & 0x7FFF, 4));
    case 0x4:
        return op("RETLW " + k8);
    case 0x5:
        return op("LSLF " + file7(w) + ", " + dest14(w));
    case 0x6:
        return op("LSRF " + file7(w) + ", " + dest14(w));
    case 0x7:
        return op("ASRF " + file7(w) + ", " + dest14(w));
    case 0x8:
        return op("IORLW " + k8);
    case 0x9:
        return op("ANDLW " + k8);
    case 0xA:
        return op("XORLW " + k8);
    case 0xB:
        return op("SUBWFB " + file7(w) + ", " + dest14(w));
    case 0xC:
        return op("SUBLW " + k8);
    case 0xD:
        return op("ADDWFC " + file7(w) + ", " + dest14(w));
    case 0xE:
        return op("ADDLW " + k8);
    default: {
        // 11 1111 cnkk kkkk: MOVIW (c 0) or MOVWI (c 1) k[FSRn]
        const std::string mnem = (w & 0x80) ? "MOVWI " : "MOVIW ";
        return op(mnem + std::to_string(sext(w, 6)) + "[" + fsrName((w >> 6) & 1) + "]");
    }
    }
}

// ---- PIC18 -----------------------------------------------------------------------------------

std::string file8(unsigned w) {
    return hex(w & 0xFF, 2);
}

std::string access(unsigned w) {
    return (w & 0x100) ? "BANKED" : "ACCESS";
}

std::string fda(const char* mnem, unsigned w) {
    return std::string(mnem) + " " + file8(w) + ", " + ((w & 0x200) ? "F" : "W") + ", " + access(w);
}

std::string fa(const char* mnem, unsigned w) {
    return std::string(mnem) + " " + file8(w) + ", " + access(w);
}

std::string target18(unsigned address, int offsetWords) {
    return hex((address + 2 + static_cast<unsigned>(offsetWords * 2)) & 0x1FFFFF, 6);
}

std::string fast(bool s) {
    return s ? ", FAST" : "";
}

PicInstruction decodeMisc18(unsigned w) {
    switch (w) {
    case 0x0000:
        return op("NOP");
    case 0x0003:
        return op("SLEEP");
    case 0x0004:
        return op("CLRWDT");
    case 0x0005:
        return op("PUSH");
    case 0x0006:
        return op("POP");
    case 0x0007:
        return op("DAW");
    case 0x0008:
        return op("TBLRD*");
    case 0x0009:
        return op("TBLRD*+");
    case 0x000A:
        return op("TBLRD*-");
    case 0x000B:
        return op("TBLRD+*");
    case 0x000C:
        return op("TBLWT*");
    case 0x000D:
        return op("TBLWT*+");
    case 0x000E:
        return op("TBLWT*-");
    case 0x000F:
        return op("TBLWT+*");
    case 0x0010:
    case 0x0011:
        return op(std::string("RETFIE") + (w & 1 ? " FAST" : ""));
    case 0x0012:
    case 0x0013:
        return op(std::string("RETURN") + (w & 1 ? " FAST" : ""));
    case 0x00FF:
        return op("RESET");
    default:
        break;
    }
    if (w >= 0x0100 && w <= 0x010F)
        return op("MOVLB " + hex(w & 0x0F, 2));
    return none();
}

// Two-word instructions: the second word is 1111 kkkk kkkk kkkk, else the pair is no
// instruction. Without the second word the operands are unknown.
PicInstruction twoWord(const std::string& mnemonic, std::optional<std::uint16_t> next,
                       const std::string& operands) {
    if (!next)
        return op(mnemonic + " ?", 2);
    if ((*next & 0xF000) != 0xF000)
        return none();
    return op(mnemonic + " " + operands, 2);
}

PicInstruction decode18(unsigned address, unsigned w, std::optional<std::uint16_t> next) {
    const unsigned n12 = next ? (*next & 0x0FFF) : 0;
    const std::string k8 = hex(w & 0xFF, 2);
    switch (w >> 12) {
    case 0x0: {
        const unsigned hi = w >> 8;
        switch (hi) {
        case 0x00:
        case 0x01:
            return decodeMisc18(w);
        case 0x02:
        case 0x03:
            return op(fa("MULWF", w));
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
            return op(fda("DECF", w));
        case 0x08:
            return op("SUBLW " + k8);
        case 0x09:
            return op("IORLW " + k8);
        case 0x0A:
            return op("XORLW " + k8);
        case 0x0B:
            return op("ANDLW " + k8);
        case 0x0C:
            return op("RETLW " + k8);
        case 0x0D:
            return op("MULLW " + k8);
        case 0x0E:
            return op("MOVLW " + k8);
        default:
            return op("ADDLW " + k8);
        }
    }
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x5: {
        // 0001 00da .. 0101 11da: byte operations with destination and access bit
        static constexpr std::array<const char*, 20> ops = {
            "IORWF",  "ANDWF",  "XORWF", "COMF",   "ADDWFC", "ADDWF", "INCF",
            "DECFSZ", "RRCF",   "RLCF",  "SWAPF",  "INCFSZ", "RRNCF", "RLNCF",
            "INFSNZ", "DCFSNZ", "MOVF",  "SUBFWB", "SUBWFB", "SUBWF"};
        return op(fda(ops[((w >> 10) & 0x3F) - 4], w));
    }
    case 0x6: {
        static constexpr std::array<const char*, 8> ops = {"CPFSLT", "CPFSEQ", "CPFSGT", "TSTFSZ",
                                                           "SETF",   "CLRF",   "NEGF",   "MOVWF"};
        return op(fa(ops[(w >> 9) & 7], w));
    }
    case 0x7:
    case 0x8:
    case 0x9:
    case 0xA:
    case 0xB: {
        static constexpr std::array<const char*, 5> ops = {"BTG", "BSF", "BCF", "BTFSS", "BTFSC"};
        return op(std::string(ops[(w >> 12) - 7]) + " " + file8(w) + ", " +
                  std::to_string((w >> 9) & 7) + ", " + access(w));
    }
    case 0xC:
        return twoWord("MOVFF", next, hex(w & 0x0FFF, 3) + ", " + hex(n12, 3));
    case 0xD:
        return op(std::string((w & 0x0800) ? "RCALL " : "BRA ") + target18(address, sext(w, 11)));
    case 0xE: {
        const unsigned hi = (w >> 8) & 0x0F;
        if (hi <= 7) {
            static constexpr std::array<const char*, 8> ops = {"BZ",  "BNZ",  "BC", "BNC",
                                                               "BOV", "BNOV", "BN", "BNN"};
            return op(std::string(ops[hi]) + " " + target18(address, sext(w, 8)));
        }
        if (hi == 0xC || hi == 0xD)
            return twoWord("CALL", next, hex(((n12 << 8) | (w & 0xFF)) * 2, 6) + fast(w & 0x100));
        if (hi == 0xF)
            return twoWord("GOTO", next, hex(((n12 << 8) | (w & 0xFF)) * 2, 6));
        if (hi == 0xE && (w & 0xC0) == 0 && ((w >> 4) & 3) != 3)
            return twoWord("LFSR", next,
                           "FSR" + std::to_string((w >> 4) & 3) + ", " +
                               hex(((w & 0x0F) << 8) | (n12 & 0xFF), 3));
        // 1110 1000 to 1110 1011 and the rest of 1110 1110: extended set or nothing
        return none();
    }
    default:
        // The second word of a two-word instruction; executed alone it does nothing.
        return op("NOP");
    }
}

} // namespace

PicInstruction DecodePicInstruction(PicFamily family, std::uint32_t address, std::uint16_t word,
                                    std::optional<std::uint16_t> next) {
    switch (family) {
    case PicFamily::MidRange:
        return decode14(address, word, false);
    case PicFamily::EnhancedMidRange:
        return decode14(address, word, true);
    case PicFamily::Pic18:
        return decode18(address, word, next);
    }
    return none();
}

} // namespace kalvo
