// kalvo-check on HEX files that gpasm builds from small sources for five PIC parts, whole and
// damaged the ways files get damaged.
#include "checkrun.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

using namespace kalvo::testing;
using Json = nlohmann::json;

struct Part {
    const char* name;
    const char* source;
    const char* firstLine;
    const char* format;             // for the window's report
    std::vector<std::string> jumps; // regions the layout's gaps lead into
};

// Each has configuration, EEPROM data and a text table long enough for full 16-byte records.
const Part kParts[] = {
    {"16F84A",
     "        processor 16F84A\n"
     "        __CONFIG 0x3FF1\n"
     "        org 0\n"
     "        goto start\n"
     "        org 4\n"
     "        retfie\n"
     "start:  movlw 0x55\n"
     "        movwf 0x0C\n"
     "        goto start\n"
     "text:   dt \"Kalvo checks every record\", 0\n"
     "        org 0x2100\n"
     "        de 1, 2, 3, \"ok\"\n"
     "        end\n",
     "Формат данных: 3FFF (определён по адресам файла)\n",
     "--format=3fff",
     {"область: конфигурация", "область: EEPROM"}},
    {"16F877A",
     "        processor 16F877A\n"
     "        __CONFIG 0x3F39\n"
     "        __IDLOCS 0x1234\n"
     "        org 0\n"
     "        nop\n"
     "        goto main\n"
     "        org 0x100\n"
     "main:   movlw 0x10\n"
     "        movwf 0x20\n"
     "        goto main\n"
     "text:   dt \"Kalvo checks every record\", 0\n"
     "        org 0x2100\n"
     "        de 0xAA, 0x55\n"
     "        end\n",
     "Формат данных: 3FFF (определён по адресам файла)\n",
     "--format=3fff",
     {"(слово 0x2000), область: ID", "(слово 0x2100), область: EEPROM"}},
    {"12F675",
     "        processor 12F675\n"
     "        __CONFIG 0x31C4\n"
     "        org 0\n"
     "        bsf 3, 5\n"
     "        call 0x3FF\n"
     "        movwf 0x10\n"
     "        bcf 3, 5\n"
     "        goto $\n"
     "text:   dt \"Kalvo checks every record\", 0\n"
     "        org 0x2100\n"
     "        de \"EE\", 0\n"
     "        end\n",
     "Формат данных: 3FFF (определён по адресам файла)\n",
     "--format=3fff",
     {"(слово 0x2007), область: конфигурация", "(слово 0x2100), область: EEPROM"}},
    // Enhanced mid-range: ID, configuration and EEPROM sit above word 0x8000.
    {"16F1847",
     "        processor 16F1847\n"
     "        __CONFIG 0x8007, 0x3FE4\n"
     "        __CONFIG 0x8008, 0x1FFF\n"
     "        org 0\n"
     "        goto start\n"
     "        org 4\n"
     "        retfie\n"
     "start:  movlw 0x55\n"
     "        movwf 0x20\n"
     "        goto start\n"
     "text:   dt \"Kalvo checks every record\", 0\n"
     "        org 0xF000\n"
     "        de 1, 2, 3, \"ok\"\n"
     "        end\n",
     "Формат данных: 3FFF (определён по адресам файла)\n",
     "--format=3fff",
     {"адреса 0x010012 → 0x01E000 (слово 0xF000), область: EEPROM"}},
    {"18F4550",
     "        processor 18F4550\n"
     "        config FOSC = HS, WDT = OFF, LVP = OFF, PBADEN = OFF\n"
     "        org 0\n"
     "        goto start\n"
     "        org 0x20\n"
     "start:  movlw 0x12\n"
     "        movwf 0x00, 0\n"
     "        bra start\n"
     "text:   dt \"Kalvo checks every record of a HEX file\"\n"
     "        org 0xF00000\n"
     "        de 1, 2, 3, 4\n"
     "        end\n",
     "Формат данных: FFFF (определён по адресам файла)\n",
     "--format=ffff",
     {"адреса 0x000004 → 0x000020, область: память программ"}},
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t e = text.find('\n', pos);
        lines.push_back(text.substr(pos, e - pos));
        pos = e == std::string::npos ? text.size() : e + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

int field(const std::string& line, std::size_t at) {
    return std::stoi(line.substr(at, 2), nullptr, 16);
}
int typeOf(const std::string& l) {
    return field(l, 7);
}
int countOf(const std::string& l) {
    return field(l, 1);
}
int addressOf(const std::string& l) {
    return std::stoi(l.substr(3, 4), nullptr, 16);
}
std::vector<int> dataOf(const std::string& l) {
    std::vector<int> d;
    for (int k = 0; k < countOf(l); ++k)
        d.push_back(field(l, 9 + 2 * static_cast<std::size_t>(k)));
    return d;
}

char nextDigit(char c) {
    static const std::string digits = "0123456789ABCDEF";
    return digits[(digits.find(static_cast<char>(std::toupper(c))) + 1) % 16];
}

std::string hex6(int a) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%06X", a);
    return buf;
}

// What one kind of damage did to a file, and what the check must say about it.
struct Damaged {
    std::vector<std::string> lines;
    std::string finding; // in the text report
    const char* kind;    // of the JSON finding
    std::vector<int> findingLines;
    int exitCode;
    int strictExitCode;
};

// Line k is a full 16-byte data record between two others that continue it without a break.
bool amidFullRecords(const std::vector<std::string>& l, std::size_t k) {
    return typeOf(l[k - 1]) == 0 && countOf(l[k - 1]) == 16 && typeOf(l[k]) == 0 &&
           countOf(l[k]) == 16 && addressOf(l[k]) == addressOf(l[k - 1]) + 16 &&
           typeOf(l[k + 1]) == 0 && addressOf(l[k + 1]) == addressOf(l[k]) + 16;
}

// The first data record of program code with four bytes or more (code starts the file).
std::size_t firstCode(const std::vector<std::string>& lines) {
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (typeOf(lines[k]) == 0 && countOf(lines[k]) >= 4)
            return k;
    }
    return lines.size();
}

using Damage = std::function<std::optional<Damaged>(std::vector<std::string>)>;

const std::pair<const char*, Damage> kDamages[] = {
    {"flipped digit",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         const std::size_t k = firstCode(l);
         l[k][10] = nextDigit(l[k][10]);
         const int line = static_cast<int>(k) + 1;
         return Damaged{l,
                        "    В строке " + std::to_string(line) +
                            " ошибка \"Ошибка в контрольной сумме (текущая КС — ",
                        "bad-line",
                        {line},
                        1,
                        1};
     }},
    {"wrong checksum",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         const std::size_t k = firstCode(l);
         l[k].back() = nextDigit(l[k].back());
         const int line = static_cast<int>(k) + 1;
         return Damaged{l,
                        "    В строке " + std::to_string(line) +
                            " ошибка \"Ошибка в контрольной сумме (текущая КС — ",
                        "bad-line",
                        {line},
                        1,
                        1};
     }},
    // A line missing from the middle of code reads like an org: a possible error, found by
    // --strict, and placed in program memory for the reader.
    {"deleted line",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         for (std::size_t k = 1; k + 1 < l.size(); ++k) {
             if (!amidFullRecords(l, k))
                 continue;
             const int from = addressOf(l[k - 1]);
             l.erase(l.begin() + static_cast<std::ptrdiff_t>(k));
             const int line = static_cast<int>(k);
             return Damaged{l,
                            "    Нарушена последовательность адресов в строках " +
                                std::to_string(line) + ", " + std::to_string(line + 1) +
                                "\n        адреса " + hex6(from + 16) + " → " + hex6(from + 32),
                            "gap",
                            {line, line + 1},
                            0,
                            1};
         }
         return std::nullopt;
     }},
    // A line emptied in place: the search, which skips empty lines, sees no break; the address
    // check sees the hole.
    {"blanked line",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         for (std::size_t k = 1; k + 1 < l.size(); ++k) {
             if (!amidFullRecords(l, k))
                 continue;
             const int from = addressOf(l[k]);
             l[k].clear();
             const int line = static_cast<int>(k);
             return Damaged{l,
                            "    Между строками " + std::to_string(line) + " и " +
                                std::to_string(line + 2) + " пропущены данные: адреса " +
                                hex6(from) + " → " + hex6(from + 16),
                            "hole",
                            {line, line + 2},
                            0,
                            1};
         }
         return std::nullopt;
     }},
    {"two records overlapping",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         const std::size_t k = firstCode(l);
         std::vector<int> data = dataOf(l[k]);
         data[0] ^= 0x01;
         std::string copy = record(0, addressOf(l[k]), data);
         copy.pop_back();
         l.insert(l.begin() + static_cast<std::ptrdiff_t>(k) + 1, copy);
         const int line = static_cast<int>(k) + 1;
         return Damaged{l,
                        "    Строки " + std::to_string(line) + " и " + std::to_string(line + 1) +
                            " пишут в один и тот же адрес " + hex6(addressOf(copy)) +
                            " (данные различаются)\n",
                        "overlap",
                        {line, line + 1},
                        1,
                        1};
     }},
    {"end record removed",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         l.pop_back();
         return Damaged{l, "Не найдена строка, завершающая файл!\n", "no-end-record", {}, 1, 1};
     }},
    // Without its 04 record, the PIC18 configuration lands on the reset vector.
    {"upper address record removed",
     [](std::vector<std::string> l) -> std::optional<Damaged> {
         for (std::size_t k = 0; k < l.size(); ++k) {
             if (l[k] != ":020000040030CA")
                 continue;
             l.erase(l.begin() + static_cast<std::ptrdiff_t>(k));
             const int line = static_cast<int>(k) + 1;
             return Damaged{l,
                            "    Строки 2 и " + std::to_string(line) +
                                " пишут в один и тот же адрес 0x000000 (данные различаются)\n",
                            "overlap",
                            {2, line},
                            1,
                            1};
         }
         return std::nullopt;
     }},
};

class KalvoCheckGpasm : public CheckRun {
protected:
    void SetUp() override {
        CheckRun::SetUp();
        if (run({"--version"}, "gpasm").exitCode != 0)
            GTEST_SKIP() << "gpasm (Debian gputils) is not installed";
    }

    std::string assemble(const Part& part) {
        const fs::path source = write(std::string(part.name) + ".asm", part.source);
        const fs::path hex = m_dir / (std::string(part.name) + ".hex");
        const Outcome o = run({"-q", "-o", hex.string(), source.string()}, "gpasm");
        EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
        return readFile(hex);
    }

    // The JSON report of a file holds exactly the findings of its text report.
    void expectJsonMatchesText(const fs::path& file, const std::string& text, int exitCode) {
        const Outcome o = run({"--json", file.string()});
        EXPECT_EQ(o.exitCode, exitCode);
        Json j;
        ASSERT_NO_THROW(j = Json::parse(o.out)) << o.out;
        EXPECT_EQ(j["file"], file.string());
        const auto errors = j["errors"].get<std::int64_t>();
        const auto possible = j["possibleErrors"].get<std::int64_t>();
        const auto notes = j["notes"].get<std::int64_t>();
        EXPECT_EQ(static_cast<std::int64_t>(j["findings"].size()), errors + possible + notes);
        std::int64_t strict = 0;
        for (const Json& f : j["findings"])
            strict += f["severity"] == "strict" ? 1 : 0;
        EXPECT_EQ(j["strictErrors"].get<std::int64_t>(), strict);
        EXPECT_TRUE(text.ends_with("Ошибок: " + std::to_string(errors) +
                                   ", возможных ошибок: " + std::to_string(possible) + "\n"))
            << text;
        for (const Json& f : j["findings"]) {
            const std::string t = f["text"].get<std::string>();
            EXPECT_NE(text.find(t + "\n"), std::string::npos) << t;
        }
    }

    // The window's report of the file, from the search engine in this process.
    static std::string engineReport(const std::string& bytes, const char* format) {
        kalvo::BufferSearchHost host(bytes);
        kalvo::SearchOptions options;
        options.lineByLine = options.missingLines = options.repeatedLines = true;
        options.dataFormat = std::string_view(format).ends_with("ffff")
                                 ? kalvo::HexDataFormat::WordsFFFF
                                 : kalvo::HexDataFormat::Words3FFF;
        kalvo::ErrorSearch::run(options, host);
        return host.report();
    }
};

TEST_F(KalvoCheckGpasm, BuiltFilesPass) {
    for (const Part& part : kParts) {
        SCOPED_TRACE(part.name);
        const std::string bytes = assemble(part);
        const fs::path file = write("whole.hex", bytes);
        const Outcome o = run({file.string()});
        EXPECT_EQ(o.exitCode, 0) << o.out;
        EXPECT_EQ(o.err, "");
        EXPECT_TRUE(o.out.starts_with(part.firstLine)) << o.out;
        EXPECT_NE(o.out.find("\nОшибок: 0, возможных ошибок: "), std::string::npos) << o.out;
        for (const std::string& jump : part.jumps)
            EXPECT_NE(o.out.find(jump + "\n"), std::string::npos) << jump << "\n" << o.out;
        expectJsonMatchesText(file, o.out, 0);
        // Jumps to the reset and interrupt vectors, the ID, configuration and EEPROM are layout.
        EXPECT_EQ(run({"--strict", file.string()}).exitCode, 0) << o.out;

        // The lines a compiler signs its builds with after the end record are notes.
        const fs::path signedFile = write("signed.hex", bytes + ";PIC" + part.name +
                                                            "\n;CRC=2B4F  CREATED=\"15-Dec-26\"\n");
        const Outcome s = run({"--strict", signedFile.string()});
        EXPECT_EQ(s.exitCode, 0) << s.out;
        EXPECT_NE(s.out.find("Комментарий после признака конца файла в строке "), std::string::npos)
            << s.out;
        expectJsonMatchesText(signedFile, run({signedFile.string()}).out, 0);

        // The window's report: the search engine's, byte for byte.
        const Outcome window = run({"--checks=lines,gaps,repeats", part.format, file.string()});
        EXPECT_EQ(window.exitCode, 0);
        EXPECT_EQ(window.out, engineReport(bytes, part.format));
    }
}

TEST_F(KalvoCheckGpasm, DamagedFilesFailWithTheirFinding) {
    for (const Part& part : kParts) {
        const std::vector<std::string> lines = splitLines(assemble(part));
        int applied = 0;
        for (const auto& [name, damage] : kDamages) {
            SCOPED_TRACE(std::string(part.name) + ", " + name);
            const std::optional<Damaged> d = damage(lines);
            if (!d)
                continue; // the file has no such line
            ++applied;
            const std::string bytes = joinLines(d->lines);
            const fs::path file = write("damaged.hex", bytes);
            const Outcome o = run({file.string()});
            EXPECT_EQ(o.exitCode, d->exitCode);
            EXPECT_TRUE(o.out.starts_with(part.firstLine)) << o.out;
            EXPECT_NE(o.out.find(d->finding), std::string::npos) << d->finding << "\n" << o.out;
            EXPECT_EQ(run({"--strict", file.string()}).exitCode, d->strictExitCode);
            expectJsonMatchesText(file, o.out, d->exitCode);

            const Outcome json = run({"--json", file.string()});
            const Json j = Json::parse(json.out);
            bool found = false;
            for (const Json& f : j["findings"]) {
                if (f["kind"] != d->kind || f["lines"] != Json(d->findingLines))
                    continue;
                found = true;
                // Findings of records carry where they lie.
                if (d->kind != std::string_view("no-end-record")) {
                    EXPECT_TRUE(f.contains("addresses")) << f.dump();
                }
            }
            EXPECT_TRUE(found) << d->kind << "\n" << json.out;

            const Outcome window = run({"--checks=lines,gaps,repeats", part.format, file.string()});
            EXPECT_EQ(window.out, engineReport(bytes, part.format));
        }
        // Only the PIC18 file has an upper address record to lose.
        EXPECT_EQ(applied, std::string_view(part.name) == "18F4550" ? 7 : 6) << part.name;
    }
}

// The line check of the default 14-bit format rejects a PIC18 file; the format chosen from the
// file does not.
TEST_F(KalvoCheckGpasm, Pic18FileNeedsItsWordFormat) {
    const fs::path file = write("p18.hex", assemble(kParts[4]));
    EXPECT_EQ(run({file.string()}).exitCode, 0);
    const Outcome forced = run({"--format=3fff", file.string()});
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_NE(forced.out.find("    В строке 2 ошибка"), std::string::npos) << forced.out;
    // Read as 14-bit, its lines fail on their words alone, and the report says what would fit;
    // its configuration and EEPROM lie outside 14-bit memory.
    const std::string hint =
        "Ошибочные строки верны как 16-битные слова: проверьте файл с --format=ffff\n";
    EXPECT_NE(forced.out.find(hint), std::string::npos) << forced.out;
    EXPECT_NE(forced.out.find(" пишет по адресу 0x300000 (слово 0x180000), вне известных "
                              "областей памяти\n"),
              std::string::npos)
        << forced.out;
    const Json j = Json::parse(run({"--format=3fff", "--json", file.string()}).out);
    int hints = 0;
    for (const Json& f : j["findings"]) {
        if (f["kind"] == "wide-words") {
            ++hints;
            EXPECT_EQ(f["suggest"], "--format=ffff");
        }
    }
    EXPECT_EQ(hints, 1) << j.dump();
    // A line wrong in another way too: no such hint.
    std::vector<std::string> lines = splitLines(readFile(file));
    lines[1].back() = nextDigit(lines[1].back());
    const fs::path damaged = write("p18-damaged.hex", joinLines(lines));
    EXPECT_EQ(run({"--format=3fff", damaged.string()}).out.find(hint), std::string::npos);
    // The window's report stays without it.
    EXPECT_EQ(run({"--checks=lines,gaps,repeats", "--format=3fff", file.string()}).out.find(hint),
              std::string::npos);
}

} // namespace
