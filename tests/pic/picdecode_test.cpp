// The instruction decoder against the disassembler of the GNU PIC utilities (gpdasm): every
// 14-bit word for a classic and an enhanced mid-range part, every PIC18 first word.
//
// Normalisation before two texts are compared: lower case; blanks dropped; "FSR" dropped (our
// FSR0 is gpdasm's 0); every number, hexadecimal (0x..) or decimal (.N, -.N, N), written as a
// decimal integer; the operands W, ACCESS and an absent FAST become 0, F, BANKED and FAST 1;
// gpdasm's "dw" stands for our "no instruction". Where the two differ on purpose, expectedOf()
// below says why.
#include "pic/picdecode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

bool haveGpdasm() {
    return std::system("command -v gpdasm >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_GPDASM()                                                                      \
    if (!haveGpdasm())                                                                             \
    GTEST_SKIP() << "gpdasm (Debian package gputils) is not installed; the decoder is not "        \
                    "compared"

std::string record(unsigned address, const std::vector<unsigned>& data, unsigned type) {
    std::vector<unsigned> bytes = {static_cast<unsigned>(data.size()), (address >> 8) & 0xFF,
                                   address & 0xFF, type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    char buf[3];
    for (unsigned b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
        line += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + buf + "\n";
}

// An Intel HEX image of little-endian words from byte address 0.
std::string hexImage(const std::vector<unsigned>& words) {
    std::vector<unsigned> bytes;
    for (unsigned w : words) {
        bytes.push_back(w & 0xFF);
        bytes.push_back(w >> 8);
    }
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        if (at % 0x10000 == 0)
            out += record(0, {0, static_cast<unsigned>(at >> 16)}, 4);
        std::vector<unsigned> chunk(bytes.begin() + long(at),
                                    bytes.begin() + long(std::min(at + 16, bytes.size())));
        out += record(at & 0xFFFF, chunk, 0);
    }
    return out + ":00000001FF\n";
}

// gpdasm's text for each address it printed an instruction at (continuation lines of two-word
// instructions carry none and are left out).
std::map<unsigned, std::string> disassemble(const std::string& processor,
                                            const std::vector<unsigned>& words) {
    char dir[] = "/tmp/picdecode-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    const std::string hexPath = std::string(dir) + "/in.hex";
    const std::string outPath = std::string(dir) + "/out.txt";
    std::ofstream(hexPath) << hexImage(words);
    const std::string command =
        "gpdasm -p" + processor + " " + hexPath + " >" + outPath + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<unsigned, std::string> texts;
    std::ifstream in(outPath);
    static const std::regex line(R"(^([0-9a-f]+):\s+[0-9a-f]+\s+([^;]*?)\s*(;.*)?$)");
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_match(l, m, line) && !m[2].str().empty())
            texts[std::stoul(m[1].str(), nullptr, 16)] = m[2].str();
    }
    std::remove(hexPath.c_str());
    std::remove(outPath.c_str());
    rmdir(dir);
    return texts;
}

std::string normalise(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "dw" || lower.rfind("dw ", 0) == 0)
        return "(none)";
    std::istringstream parts(lower);
    std::string mnemonic, rest;
    parts >> mnemonic;
    std::getline(parts, rest);
    std::vector<std::string> operands;
    std::string operand;
    std::istringstream ops(rest);
    while (std::getline(ops, operand, ',')) {
        std::string o;
        for (char c : operand)
            if (c != ' ')
                o += c;
        for (size_t at; (at = o.find("fsr")) != std::string::npos;)
            o.erase(at, 3);
        if (o == "w" || o == "access")
            o = "0";
        else if (o == "f" || o == "banked" || o == "fast")
            o = "1";
        static const std::regex number(R"((-?)(0x[0-9a-f]+|\.[0-9]+|[0-9]+))");
        std::string converted;
        auto it = std::sregex_iterator(o.begin(), o.end(), number);
        size_t last = 0;
        for (; it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            converted += o.substr(last, size_t(m.position()) - last);
            const std::string digits = m[2].str();
            long value = digits.rfind("0x", 0) == 0 ? std::stol(digits.substr(2), nullptr, 16)
                         : digits[0] == '.'         ? std::stol(digits.substr(1))
                                                    : std::stol(digits);
            converted += std::to_string(m[1].str().empty() ? value : -value);
            last = size_t(m.position() + m.length());
        }
        operands.push_back(converted + o.substr(last));
    }
    // RETURN, RETFIE and CALL: an s bit of 0 is written by gpdasm, left out by us.
    if ((mnemonic == "return" || mnemonic == "retfie" || mnemonic == "call") && !operands.empty() &&
        operands.back() == "0" && (mnemonic == "call" ? operands.size() == 2 : true))
        operands.pop_back();
    std::string out = mnemonic;
    for (size_t i = 0; i < operands.size(); ++i)
        out += (i ? "," : " ") + operands[i];
    return out;
}

std::string ours(PicFamily family, unsigned address, unsigned word,
                 std::optional<std::uint16_t> next) {
    const PicInstruction i =
        DecodePicInstruction(family, address, static_cast<std::uint16_t>(word), next);
    if (!i.valid) {
        EXPECT_TRUE(i.text.empty());
        return "(none)";
    }
    return normalise(i.text);
}

// gpdasm's text, normalised, where we follow it; our deliberate answer where we do not.
std::string expectedOf(PicFamily family, unsigned word, const std::string& gpdasmText) {
    std::string expected = normalise(gpdasmText);
    const bool pic18 = family == PicFamily::Pic18;
    // gputils' own codes for its simulator and in-circuit emulator, in no part's instruction set:
    // HALT (0x0061 mid-range, 0x0001 PIC18), TRAP and TRET (0x00E0, 0x00E1 PIC18).
    if (expected == "halt" || expected == "trap" || expected == "tret")
        return "(none)";
    if (!pic18) {
        // CLRW ignores its low bits (classic: 00 0001 0xxx xxxx, enhanced: 00 0001 0000 00xx);
        // gpdasm knows only the assembler's 0x0103.
        if (family == PicFamily::MidRange ? (word >= 0x0100 && word <= 0x017F)
                                          : (word >= 0x0100 && word <= 0x0103))
            return "clrw";
        // ADDFSR names FSR0 or FSR1; gpdasm gives the address of its low byte, 4 or 6.
        if (expected.rfind("addfsr 4,", 0) == 0 || expected.rfind("addfsr 6,", 0) == 0)
            return "addfsr " + std::string(expected[7] == '4' ? "0" : "1") + expected.substr(8);
        // TRIS names the port register (5 to 7); gpdasm prints the instruction's low seven bits.
        if (word >= 0x0065 && word <= 0x0067)
            return "tris " + std::to_string(word & 7);
    } else if (expected.rfind("lfsr 3,", 0) == 0) {
        // PIC18 parts have FSR0 to FSR2; gpdasm also reads the unused fourth code.
        return "(none)";
    } else if ((word & 0xF000) == 0xF000) {
        // 1111 xxxx xxxx xxxx executes as NOP (it is also the second word of two-word
        // instructions); gpdasm prints it as data.
        return "nop";
    }
    return expected;
}

struct MidRangePart {
    const char* processor;
    PicFamily family;
};

class MidRangeDecode : public ::testing::TestWithParam<MidRangePart> {};

TEST_P(MidRangeDecode, EveryWordAgreesWithGpdasm) {
    SKIP_WITHOUT_GPDASM();
    const MidRangePart part = GetParam();
    // Both parts have 8K words of program memory: the 16K codes go in as two images.
    int compared = 0;
    for (unsigned half = 0; half < 2; ++half) {
        std::vector<unsigned> words;
        for (unsigned w = 0; w < 0x2000; ++w)
            words.push_back(half * 0x2000 + w);
        const auto texts = disassemble(part.processor, words);
        ASSERT_EQ(texts.size(), 0x2000u) << "gpdasm printed an unexpected listing";
        for (unsigned address = 0; address < 0x2000; ++address) {
            const unsigned word = words[address];
            EXPECT_EQ(ours(part.family, address, word, std::nullopt),
                      expectedOf(part.family, word, texts.at(address)))
                << part.processor << " word 0x" << std::hex << word << " at 0x" << address
                << ", gpdasm: " << texts.at(address);
            ++compared;
        }
    }
    EXPECT_EQ(compared, 0x4000);
}

INSTANTIATE_TEST_SUITE_P(Parts, MidRangeDecode,
                         ::testing::Values(MidRangePart{"16f877a", PicFamily::MidRange},
                                           MidRangePart{"16f1847", PicFamily::EnhancedMidRange}),
                         [](const auto& info) { return std::string("p") + info.param.processor; });

// Every first word, each followed by a second word: 0xFnnn with varied nnn, so that two-word
// instructions take their operands from it and one-word instructions meet a NOP. CALL and GOTO
// get second words that keep their targets inside the 32 KiB of the 18F4550: gpdasm prints a
// jump beyond the part's memory as data, while the decoder knows no part size.
TEST(Pic18Decode, EveryFirstWordAgreesWithGpdasm) {
    SKIP_WITHOUT_GPDASM();
    constexpr unsigned kPairsPerImage = 0x2000; // 32 KiB of program memory
    for (unsigned first = 0; first < 0x10000; first += kPairsPerImage) {
        std::vector<unsigned> words;
        for (unsigned w = first; w < first + kPairsPerImage; ++w) {
            const unsigned spread = (w * 2654435761u) >> 7;
            const bool jump = (w & 0xFE00) == 0xEC00 || (w & 0xFF00) == 0xEF00;
            words.push_back(w);
            words.push_back(0xF000 | (jump ? spread & 0x3F : spread & 0xFFF));
        }
        const auto texts = disassemble("18f4550", words);
        for (unsigned i = 0; i < kPairsPerImage; ++i) {
            const unsigned address = i * 4;
            const unsigned word = words[2 * i];
            const auto next = static_cast<std::uint16_t>(words[2 * i + 1]);
            ASSERT_TRUE(texts.count(address)) << std::hex << address;
            EXPECT_EQ(ours(PicFamily::Pic18, address, word, next),
                      expectedOf(PicFamily::Pic18, word, texts.at(address)))
                << "word 0x" << std::hex << word << " next 0x" << next << " at 0x" << address
                << ", gpdasm: " << texts.at(address);
            // A one-word instruction leaves the second word to be read on its own.
            const PicInstruction decoded = DecodePicInstruction(
                PicFamily::Pic18, address, static_cast<std::uint16_t>(word), next);
            if (decoded.valid && decoded.words == 1) {
                EXPECT_TRUE(texts.count(address + 2)) << std::hex << address;
            }
        }
    }
}

// The assembler forms the status bar shows, and what needs no disassembler to check.
TEST(PicDecode, TextForms) {
    struct Case {
        PicFamily family;
        unsigned address;
        unsigned word;
        std::optional<std::uint16_t> next;
        const char* text; // nullptr: no instruction
    };
    const Case cases[] = {
        {PicFamily::MidRange, 0, 0x303F, {}, "MOVLW 0x3F"},
        {PicFamily::MidRange, 0, 0x2812, {}, "GOTO 0x012"},
        {PicFamily::MidRange, 0, 0x1683, {}, "BSF 0x03, 5"},
        {PicFamily::MidRange, 0, 0x0820, {}, "MOVF 0x20, W"},
        {PicFamily::MidRange, 0, 0x0AA0, {}, "INCF 0x20, F"},
        {PicFamily::MidRange, 0, 0x3B00, {}, nullptr},
        // The codes the two 14-bit sets read differently.
        {PicFamily::MidRange, 0, 0x3100, {}, "MOVLW 0x00"},
        {PicFamily::EnhancedMidRange, 0, 0x3100, {}, "ADDFSR FSR0, 0"},
        {PicFamily::MidRange, 0, 0x0021, {}, nullptr},
        {PicFamily::EnhancedMidRange, 0, 0x0021, {}, "MOVLB 0x01"},
        {PicFamily::EnhancedMidRange, 0x10, 0x33FF, {}, "BRA 0x0010"},
        // Enhanced parts have up to 32K words; the parts gputils knows end at 16K, so these are
        // gpasm's codes for these targets, assembled past the end of a 16F1789.
        {PicFamily::EnhancedMidRange, 0x4000, 0x33FF, {}, "BRA 0x4000"},
        {PicFamily::EnhancedMidRange, 0x4001, 0x32FF, {}, "BRA 0x4101"},
        {PicFamily::EnhancedMidRange, 0x4002, 0x3300, {}, "BRA 0x3F03"},
        {PicFamily::EnhancedMidRange, 0x7F00, 0x32FE, {}, "BRA 0x7FFF"},
        {PicFamily::EnhancedMidRange, 0, 0x3F7F, {}, "MOVIW -1[FSR1]"},
        {PicFamily::EnhancedMidRange, 0, 0x001E, {}, "MOVWI FSR1++"},
        // Bits above the 14: no instruction, whatever the low bits read as.
        {PicFamily::MidRange, 0, 0x7000, {}, nullptr},
        {PicFamily::EnhancedMidRange, 0, 0xF03F, {}, nullptr},
        {PicFamily::Pic18, 0x100, 0xEF12, 0xF034, "GOTO 0x006824"},
        {PicFamily::Pic18, 0x100, 0xED12, 0xF000, "CALL 0x000024, FAST"},
        {PicFamily::Pic18, 0x100, 0xC012, 0xF345, "MOVFF 0x012, 0x345"},
        {PicFamily::Pic18, 0x100, 0xEE21, 0xF0FF, "LFSR FSR2, 0x1FF"},
        {PicFamily::Pic18, 0x100, 0xD7FF, {}, "BRA 0x000100"},
        {PicFamily::Pic18, 0x100, 0x5020, {}, "MOVF 0x20, W, ACCESS"},
        {PicFamily::Pic18, 0x100, 0x8B80, {}, "BSF 0x80, 5, BANKED"},
        {PicFamily::Pic18, 0x100, 0x0013, {}, "RETURN FAST"},
        // A two-word instruction whose second word is missing or is no second word.
        {PicFamily::Pic18, 0x100, 0xEF12, {}, "GOTO ?"},
        {PicFamily::Pic18, 0x100, 0xEF12, 0x1234, nullptr},
        {PicFamily::Pic18, 0x100, 0xE800, 0xF000, nullptr},
    };
    for (const Case& c : cases) {
        const PicInstruction i =
            DecodePicInstruction(c.family, c.address, static_cast<std::uint16_t>(c.word), c.next);
        if (c.text) {
            EXPECT_TRUE(i.valid) << std::hex << c.word;
            EXPECT_EQ(i.text, c.text) << std::hex << c.word;
        } else {
            EXPECT_FALSE(i.valid) << std::hex << c.word << " read as " << i.text;
        }
    }
}

} // namespace
} // namespace kalvo
