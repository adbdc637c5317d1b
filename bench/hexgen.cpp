// Generator of realistic PIC program images in Intel HEX.
#include "hexgen.h"

#include <cstdint>
#include <map>
#include <random>

namespace kalvo {
namespace {

void appendHexByte(std::string& out, unsigned value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
}

void appendRecord(std::string& out, unsigned address, unsigned type, const std::uint8_t* data,
                  unsigned count) {
    out += ':';
    unsigned sum = count + (address >> 8) + (address & 0xFF) + type;
    appendHexByte(out, count);
    appendHexByte(out, address >> 8);
    appendHexByte(out, address & 0xFF);
    appendHexByte(out, type);
    for (unsigned k = 0; k < count; ++k) {
        appendHexByte(out, data[k]);
        sum += data[k];
    }
    appendHexByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
    out += "\r\n";
}

} // namespace

std::string GeneratePicHex(int lines, double brokenFraction, unsigned seed) {
    // The raw engine output is fixed by the standard, unlike the distributions, so the bytes
    // are the same with every standard library.
    std::mt19937 rng(seed);
    const auto brokenThreshold =
        static_cast<std::uint64_t>(brokenFraction * static_cast<double>(rng.max()));
    std::string out;
    out.reserve(static_cast<std::size_t>(lines > 0 ? lines : 0) * 45);

    unsigned long address = 0; // byte address in the image
    int written = 0;
    while (written < lines - 1) {
        if (address % 0x10000 == 0) {
            // The upper address wraps at 4 MiB, the largest PIC memory map, which also keeps
            // this record's bytes within the 14-bit word rule.
            const std::uint8_t upper[2] = {0, static_cast<std::uint8_t>((address >> 16) & 0x3F)};
            appendRecord(out, 0, 4, upper, 2);
            if (++written == lines - 1)
                break;
        }
        std::uint8_t data[16];
        for (int w = 0; w < 8; ++w) {
            const unsigned word = rng() & 0x3FFF;
            data[2 * w] = static_cast<std::uint8_t>(word & 0xFF);
            data[2 * w + 1] = static_cast<std::uint8_t>(word >> 8);
        }
        const std::size_t start = out.size();
        appendRecord(out, address & 0xFFFF, 0, data, 16);
        if (static_cast<std::uint64_t>(rng()) < brokenThreshold) {
            // Offsets in the record: colon 0, data from 9, checksum two before the CR LF.
            const std::size_t end = out.size() - 2;
            switch (rng() % 3) {
            case 0: // wrong checksum
                out[end - 1] = out[end - 1] == '0' ? '1' : '0';
                break;
            case 1: // a digit that is none
                out[start + 9 + rng() % 32] = 'G';
                break;
            default: // a data byte lost
                out.erase(start + 9 + 2 * (rng() % 16), 2);
                break;
            }
        }
        ++written;
        address += 16;
    }
    if (lines > 0)
        appendRecord(out, 0, 1, nullptr, 0);
    return out;
}

const std::string& BenchPicHex(int lines) {
    static std::map<int, std::string> made;
    auto it = made.find(lines);
    if (it == made.end())
        it = made.emplace(lines, GeneratePicHex(lines, 0.01, 20240601u)).first;
    return it->second;
}

} // namespace kalvo
