// Reads one program word (and, for PIC18 two-word instructions, the next) as an instruction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvo {

// Instruction sets: 14-bit classic mid-range (PIC16F877A and kin), 14-bit enhanced mid-range
// (PIC16F1xxx, PIC12F1xxx) and 16-bit PIC18 without the extended instruction set.
enum class PicFamily { MidRange, EnhancedMidRange, Pic18 };

struct PicInstruction {
    bool valid = false; // false: the word is no instruction of the family
    int words = 1;      // 2 for the PIC18 two-word instructions
    std::string text;   // assembler form, upper-case mnemonic: "MOVLW 0x3F", "BSF 0x03, 5"
};

// `address` is where the word sits: the word address for the 14-bit families, the byte address
// for PIC18; relative branches name their absolute target. `next` is the following program word,
// read only by PIC18 two-word instructions; without it their text ends in "?".
// Never fails: a word that is no instruction comes back with valid false and empty text.
PicInstruction DecodePicInstruction(PicFamily family, std::uint32_t address, std::uint16_t word,
                                    std::optional<std::uint16_t> next = std::nullopt);

} // namespace kalvo
