// Makes realistic Intel HEX images of PIC program memory for benchmarks and large-file tests.
#pragma once

#include <string>

namespace kalvo {

// `lines` records, each ended by CR LF: an extended linear address record (type 04) at the
// start and at every 64 KiB (wrapping at 4 MiB), data records of 16 bytes (eight little-endian
// 14-bit words) at ascending addresses, and the end record last. About `brokenFraction` of the data
// records are broken, each in one of three ways: a wrong checksum, a non-hexadecimal digit in the
// data, or one data byte missing (shorter than its byte count). The same seed gives the same bytes.
std::string GeneratePicHex(int lines, double brokenFraction, unsigned seed);

// The document the benchmarks share: `lines` records, 1 % of them broken, always the same bytes;
// made once for each line count and kept until the process ends.
const std::string& BenchPicHex(int lines);

} // namespace kalvo
