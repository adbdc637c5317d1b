// One Intel HEX record written out with its checksum, for tests that build files record by record.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kalvo::test {

// The record and a line end.
inline std::string record(int type, int address, const std::vector<int>& data) {
    char buf[16];
    std::string r = ":";
    int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, "%02X%04X%02X", static_cast<int>(data.size()), address, type);
    r += buf;
    for (int b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        r += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return r + buf;
}

} // namespace kalvo::test
