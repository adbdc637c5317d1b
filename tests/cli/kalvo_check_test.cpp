// kalvo-check as a user runs it: report on standard output, exit status, errors, odd input.
#include "checkrun.h"

#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>

namespace {

using namespace kalvo::testing;

std::string fixture(const std::string& name) {
    return std::string(KALVO_FIXTURES) + "/search/" + name;
}

std::vector<std::string> with(std::vector<std::string> args, const std::string& more) {
    args.push_back(more);
    return args;
}

class KalvoCheck : public CheckRun {};

// The search window's report (the goldens hold it), with an exit status that counts missing and
// repeated lines only under --strict; files the search passes without a word get a note.
TEST_F(KalvoCheck, WindowReportStaysByteForByte) {
    struct Case {
        const char* fixture;
        const char* golden;
        int exitCode;
        int strictExitCode;
        const char* note;
    } cases[] = {
        {"clean.hex", "clean.report", 0, 0, ""},
        {"two-line.hex", "two-line.report", 1, 1, "the file holds no data record"}, // end record
        {"one-line.hex", "one-line.report", 1, 1,
         "the file is a single line, which the search does not check"},
        {"addresses.hex", "addresses.report", 1, 1, ""},
        {"no-end.hex", "no-end.report", 1, 1, ""},       // only the end record is missing
        {"after-end.hex", "after-end.report", 1, 1, ""}, // lines after the end record
        {"repeats.hex", "repeats.report", 1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Outcome o = run(with(kWindowReport, fixture(c.fixture)));
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.out, readFile(fixture(c.golden)));
        EXPECT_EQ(o.err,
                  *c.note ? "kalvo-check: " + fixture(c.fixture) + ": " + c.note + "\n" : "");
        const Outcome strict = run(with(with(kWindowReport, "--strict"), fixture(c.fixture)));
        EXPECT_EQ(strict.exitCode, c.strictExitCode);
        EXPECT_EQ(strict.out, o.out);
    }
}

// The default report is the window's with the format first, the address check before the
// closing lines and the totals last.
TEST_F(KalvoCheck, DefaultReportWrapsTheWindowReport) {
    const std::string golden = readFile(fixture("clean.report"));
    const std::string closing = "\n--------------------------\nПроверка завершена\n";
    ASSERT_TRUE(golden.ends_with(closing));
    const std::string expected =
        "Формат данных: 3FFF (определён по адресам файла)\n" +
        golden.substr(0, golden.size() - closing.size()) +
        "**** Проверка адресов ****\n\nОшибок не обнаружено\n\n++++++++++++++++++++\n\n" + closing +
        "Ошибок: 0, возможных ошибок: 0\n";
    const Outcome o = run({fixture("clean.hex")});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.err, "");
}

TEST_F(KalvoCheck, OptionsSelectChecksAndFormat) {
    Outcome o = run({"--checks=lines", "--format=3fff", fixture("bad-lines.hex")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, readFile(fixture("bad-lines-3fff.report")));
    o = run({"--checks=lines", "--format=ffff", fixture("bad-lines.hex")});
    EXPECT_EQ(o.out, readFile(fixture("bad-lines-ffff.report")));
    // Repeats and gaps are possible errors: they fail a file only under --strict.
    const fs::path twice = write("twice.hex", ":10000000070221043B0655086F0A890CA30EBD1098\n"
                                              ":10000000070221043B0655086F0A890CA30EBD1098\n"
                                              ":00000001FF\n");
    const fs::path gap = write("gap.hex", record(0, 0, std::vector<int>(16, 1)) +
                                              record(0, 0x40, std::vector<int>(16, 1)) + kEnd);
    EXPECT_EQ(run({"--checks=gaps", "--format=3fff", twice.string()}).exitCode, 0);
    EXPECT_EQ(run({"--checks=repeats,gaps", "--format=3fff", twice.string()}).exitCode, 0);
    EXPECT_EQ(run({"--checks=repeats,gaps", "--format=3fff", "--strict", twice.string()}).exitCode,
              1);
    EXPECT_EQ(run({gap.string()}).exitCode, 0);
    EXPECT_EQ(run({"--strict", gap.string()}).exitCode, 1);
    // The same records written twice are overlapping data for the address check.
    o = run({"--checks=addresses", twice.string()});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.out.find("    Строки 1 и 2 пишут в один и тот же адрес 0x000000 (данные "
                         "совпадают)\n\nПри проверке найдено 1 ошибок\n"),
              std::string::npos)
        << o.out;
}

TEST_F(KalvoCheck, SeveralFilesGetHeadersAndAnUnreadableOneDoesNotStopTheOthers) {
    const std::string a = fixture("clean.hex");
    const std::string b = fixture("repeats.hex");
    const std::string missing = (m_dir / "missing.hex").string();
    const Outcome o = run(with(with(with(kWindowReport, a), missing), b));
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.out, "==> " + a + " <==\n" + readFile(fixture("clean.report")) + "\n==> " + b +
                         " <==\n" + readFile(fixture("repeats.report")));
    EXPECT_EQ(o.err, "kalvo-check: " + missing + ": No such file or directory\n");

    const Outcome two = run({a, b});
    EXPECT_EQ(two.exitCode, 1);
    EXPECT_NE(two.out.find("Ошибок: 0, возможных ошибок: 0\n\n==> " + b + " <==\n"),
              std::string::npos)
        << two.out;
}

TEST_F(KalvoCheck, UsageErrorsAndInformation) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* inOut;
        const char* inErr;
    } cases[] = {
        {{}, 2, "", "no file given"},
        {{"--checks=lines,bogus", fixture("clean.hex")}, 2, "", "bogus"},
        {{"--checks=", fixture("clean.hex")}, 2, "", "invalid check list"},
        {{"--format=7fff", fixture("clean.hex")}, 2, "", "7fff"},
        {{"--frobnicate", fixture("clean.hex")}, 2, "", "--frobnicate"},
        {{"--help"}, 0, "Usage: kalvo-check", ""},
        {{"--version"}, 0, "kalvo-check 1.2\n", ""},
        {{"--format=AuTo", fixture("clean.hex")}, 0, "Формат данных: 3FFF (определён", ""},
        {{"--format=fFfF", fixture("clean.hex")}, 0, "Формат данных: FFFF\n", ""},
        {{"--format=3FFF", "--checks=addresses", fixture("clean.hex")}, 0, "3FFF\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_NE(o.out.find(c.inOut), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(c.inErr), std::string::npos) << o.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(o.out, "");
        }
    }
}

// Empty files, files without records and single lines: the search says nothing about them, the
// command line calls each an error.
TEST_F(KalvoCheck, NothingPassesSilently) {
    const std::string data = record(0, 0, {1, 2, 3, 4});
    struct Case {
        const char* name;
        std::string bytes;
        const char* finding;
        const char* kind;
    } cases[] = {
        {"empty", "", "Файл пуст\n", "empty-file"},
        {"line ends only", "\n\n\r\n", "В файле нет ни одной записи HEX\n", "no-record"},
        {"one line of text", "hello", "В файле нет ни одной записи HEX\n", "no-record"},
        {"end record alone", kEnd, "В файле нет ни одной записи данных\n", "no-data"},
        {"end record alone, no line end", ":00000001FF", "В файле нет ни одной записи данных\n",
         "no-data"},
        // One line is searched as if a line end followed it.
        {"one data record, no line end", data.substr(0, data.size() - 1),
         "Не найдена строка, завершающая файл!\n", "no-end-record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = write("file.hex", c.bytes);
        const Outcome o = run({p.string()});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_NE(o.out.find(c.finding), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out.find("\nОшибок: 0,"), std::string::npos) << o.out;
        const Outcome json = run({"--json", p.string()});
        EXPECT_EQ(json.exitCode, 1);
        const auto j = nlohmann::json::parse(json.out);
        EXPECT_EQ(j["findings"][0]["kind"], c.kind) << json.out;
        EXPECT_FALSE(j["passed"].get<bool>());
        // The window's report stays as it was; the reason goes to standard error.
        const Outcome window = run(with(kWindowReport, p.string()));
        EXPECT_EQ(window.exitCode, 1);
        EXPECT_NE(window.err, "");
        EXPECT_EQ(window.out.find("Файл пуст"), std::string::npos);
    }
}

// auto takes 16-bit words when a 04 record reaches 0x200000 or above; the report names the
// format on its first line.
TEST_F(KalvoCheck, FormatIsChosenFromTheFileAndNamedFirst) {
    // 0x3FFF words are good in both formats, 0x40FF only in FFFF.
    const std::string wide = record(0, 0, {0xFF, 0x40});
    struct Case {
        int upper;
        const char* firstLine;
        int exitCode;
    } cases[] = {
        {0x0000, "Формат данных: 3FFF (определён по адресам файла)\n", 1},
        {0x001F, "Формат данных: 3FFF (определён по адресам файла)\n", 1},
        {0x0020, "Формат данных: FFFF (определён по адресам файла)\n", 0},
        {0x0030, "Формат данных: FFFF (определён по адресам файла)\n", 0},
        {0x00F0, "Формат данных: FFFF (определён по адресам файла)\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        const fs::path p =
            write("file.hex", record(4, 0, {0, 0}) + wide + record(4, 0, {c.upper >> 8, c.upper}) +
                                  record(0, 0x02, {0x01, 0x00}) + kEnd);
        const Outcome o = run({p.string()});
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_TRUE(o.out.starts_with(c.firstLine)) << o.out;
        EXPECT_EQ(run({"--format=3fff", p.string()}).exitCode, 1);
        EXPECT_EQ(run({"--format=ffff", p.string()}).exitCode, 0);
    }
}

// Records are placed by their 02 and 04 records; two that write the same byte are an error with
// both lines and the first byte they share.
TEST_F(KalvoCheck, OverlapsAreFoundByAbsoluteAddress) {
    const std::vector<int> a(16, 0x11);
    const std::vector<int> b(8, 0x22);
    struct Case {
        const char* name;
        std::string bytes;
        const char* finding; // empty: no overlap
    } cases[] = {
        {"adjacent records", record(0, 0x10, a) + record(0, 0x20, a) + kEnd, ""},
        {"second half", record(0, 0x10, a) + record(0, 0x18, b) + kEnd,
         "    Строки 1 и 2 пишут в один и тот же адрес 0x000018 (данные различаются)\n"},
        {"later line, lower address", record(0, 0x18, b) + record(0, 0x10, a) + kEnd,
         "    Строки 1 и 2 пишут в один и тот же адрес 0x000018 (данные различаются)\n"},
        {"same load address, other 04 page",
         record(0, 0x10, a) + record(4, 0, {0, 1}) + record(0, 0x10, a) + kEnd, ""},
        {"02 segment onto a 04 page",
         record(4, 0, {0, 1}) + record(0, 0x10, a) + record(2, 0, {0x10, 0x00}) +
             record(0, 0x10, b) + kEnd,
         "    Строки 2 и 4 пишут в один и тот же адрес 0x010010 (данные различаются)\n"},
        // The first half of the shared bytes agrees: only the rest tells them apart.
        {"differ only in the second half of the overlap",
         record(0, 0x10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) +
             record(0, 0x18, {9, 10, 11, 12, 0, 14, 15, 16}) + kEnd,
         "    Строки 1 и 2 пишут в один и тот же адрес 0x000018 (данные различаются)\n"},
        {"agree over the whole overlap",
         record(0, 0x10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}) +
             record(0, 0x18, {9, 10, 11, 12, 13, 14, 15, 16}) + kEnd,
         "    Строки 1 и 2 пишут в один и тот же адрес 0x000018 (данные совпадают)\n"},
        // Out of order, so the records are placed again after the pass: 02 bases are paragraphs
        // (x16), not 64 KiB pages.
        {"out of order with 02 segment bases",
         record(2, 0, {0x10, 0x00}) + record(0, 0x10, a) + record(2, 0, {0x00, 0x01}) +
             record(0, 0, b) + record(2, 0, {0x0F, 0xFF}) + record(0, 0x28, b) + kEnd,
         "    Строки 2 и 6 пишут в один и тот же адрес 0x010018 (данные различаются)\n"},
        {"out of order, 02 bases apart",
         record(2, 0, {0x10, 0x00}) + record(0, 0x10, a) + record(2, 0, {0x00, 0x01}) +
             record(0, 0, b) + record(2, 0, {0x0F, 0xFF}) + record(0, 0x30, b) + kEnd,
         ""},
        {"the same bytes twice, far apart",
         record(0, 0x10, a) + record(0, 0x20, a) + record(0, 0x30, a) + record(0, 0x10, a) + kEnd,
         "    Строки 1 и 4 пишут в один и тот же адрес 0x000010 (данные совпадают)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = write("file.hex", c.bytes);
        const Outcome o = run({"--checks=addresses", "--format=ffff", p.string()});
        const std::string header = "**** Проверка адресов ****\n";
        const std::size_t at = o.out.find(header);
        ASSERT_NE(at, std::string::npos) << o.out;
        const std::string section = o.out.substr(at + header.size());
        if (*c.finding) {
            EXPECT_EQ(o.exitCode, 1);
            EXPECT_TRUE(section.starts_with(std::string(c.finding) + "\nПри проверке найдено 1 "))
                << o.out;
        } else {
            EXPECT_EQ(o.exitCode, 0);
            EXPECT_TRUE(section.starts_with("\nОшибок не обнаружено\n")) << o.out;
        }
    }
}

TEST_F(KalvoCheck, FilesThatCannotBeCheckedExitTwo) {
    const fs::path locked = write("locked.hex", record(0, 0, {1, 2}) + kEnd);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path fifo = m_dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        uid_t uid; // tests run as root: a child takes the unprivileged uid 65534 to be refused
        const char* reason;
    } cases[] = {
        {(m_dir / "missing.hex").string(), 0, "No such file or directory"},
        {m_dir.string(), 0, "Is a directory"},
        {locked.string(), 65534, "Permission denied"},
        {fifo.string(), 0, "a FIFO that no process writes to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome o = run({c.path}, KALVO_CHECK_BIN, c.uid);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "kalvo-check: " + c.path + ": " + c.reason + "\n");
        o = run({"--json", c.path}, KALVO_CHECK_BIN, c.uid);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(nlohmann::json::parse(o.out),
                  (nlohmann::json{{"file", c.path}, {"unreadable", c.reason}}));
    }
    // The owner can read the same file.
    EXPECT_EQ(run({locked.string()}).exitCode, 0);
}

TEST_F(KalvoCheck, AnyBytesAtAllAreCheckedWithoutCrashing) {
    std::mt19937 rng(11);
    std::string noise(1 << 20, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(rng());
    const std::string inputs[] = {
        noise,
        std::string(3 << 20, 'A'), // one long line, no line end
        std::string(100000, '\0') + "\n" + std::string(5, '\0'),
        std::string(50000, '\r'),
        std::string(50000, ':') + "\n:00000001FF\n",
    };
    for (std::size_t k = 0; k < std::size(inputs); ++k) {
        SCOPED_TRACE(k);
        const fs::path p = write("input" + std::to_string(k), inputs[k]);
        for (const char* option : {"--strict", "--json"}) {
            const Outcome o = run({option, p.string()});
            EXPECT_EQ(o.exitCode, 1) << o.err;
            EXPECT_EQ(o.err, "");
        }
        const std::string json = run({"--json", p.string()}).out;
        EXPECT_TRUE(nlohmann::json::accept(json)) << json.substr(0, 200);
    }
}

// Every kind of finding: its severity in JSON, its text in the report, and what it does to the
// exit status with and without --strict.
TEST_F(KalvoCheck, EveryFindingKindHasItsSeverity) {
    const std::vector<int> full(16, 0x01);
    const std::string code = record(0, 0, full) + record(0, 0x10, full);
    struct Case {
        const char* kind;
        std::string bytes;
        std::vector<std::string> args;
        const char* severity;
        const char* text;
        int exitCode;
        int strictExitCode;
    } cases[] = {
        {"empty-file", "", {}, "error", "Файл пуст\n", 1, 1},
        {"no-record", "text\n", {}, "error", "В файле нет ни одной записи HEX\n", 1, 1},
        {"no-data", kEnd, {}, "error", "В файле нет ни одной записи данных\n", 1, 1},
        {"no-end-record", code, {}, "error", "Не найдена строка, завершающая файл!\n", 1, 1},
        {"after-end",
         code + kEnd + record(0, 0x20, full),
         {},
         "error",
         "Строка 4 находится после признака конца файла\n",
         1,
         1},
        {"bad-line", ":10000000FF\n" + code + kEnd, {}, "error", "    В строке 1 ошибка \"", 1, 1},
        // The hole runs from the end of the 10 bytes at 0x330, not from their start; an org
        // this far off the record grid is layout, even under --strict.
        {"gap",
         record(0, 0x330, std::vector<int>(10, 1)) + record(0, 0x342, full) + kEnd,
         {},
         "possible",
         "    Нарушена последовательность адресов в строках 1, 2\n"
         "        адреса 0x00033A → 0x000342 (слово 0x01A1), область: память программ\n",
         0,
         0},
        // Into the configuration word: layout.
        {"backward",
         record(0, 0x400E, {0xF1, 0x3F}) + code + kEnd,
         {},
         "possible",
         "    Адрес в строке 1 больше чем в строке 2\n",
         0,
         0},
        // The same line in two 64 KiB pages writes two places: no overlap, no --strict failure.
        {"repeat",
         code + record(4, 0, {0, 1}) + record(0, 0, full) + kEnd,
         {"--format=ffff"},
         "possible",
         "    Данные в строках 1 и 4 одинаковы\n",
         0,
         0},
        {"overlap",
         code + record(0, 0x18, std::vector<int>(16, 2)) + kEnd,
         {},
         "error",
         "    Строки 2 и 3 пишут в один и тот же адрес 0x000018 (данные различаются)\n",
         1,
         1},
        {"outside",
         code + record(0, 0x5000, {0, 0}) + kEnd,
         {},
         "error",
         "    Строка 3 пишет по адресу 0x005000 (слово 0x2800), вне известных областей памяти\n",
         1,
         1},
        // One record lost from the middle of a block.
        {"hole",
         code + record(0, 0x30, full) + kEnd,
         {},
         "strict",
         "    Между строками 2 и 3 пропущены данные: адреса 0x000020 → 0x000030 (слово 0x0018), "
         "область: память программ\n",
         0,
         1},
        {"step-back",
         record(0, 0x40, full) + code + kEnd,
         {},
         "strict",
         "    Строка 2 лежит ниже строки 1: адреса 0x000050 → 0x000000 (слово 0x0000), "
         "область: память программ\n",
         0,
         1},
        {"comment-after-end",
         code + kEnd + ";PIC16F877\n",
         {},
         "note",
         "Комментарий после признака конца файла в строке 4: ;PIC16F877\n",
         0,
         0},
        // 16-bit words in a file whose addresses say 14-bit, and nothing else wrong with them.
        {"wide-words",
         record(0, 0, {0xFF, 0x40}) + kEnd,
         {},
         "note",
         "Ошибочные строки верны как 16-битные слова: проверьте файл с --format=ffff\n",
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path p = write("file.hex", c.bytes);
        const Outcome o = run(with(c.args, p.string()));
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_NE(o.out.find(c.text), std::string::npos) << o.out;
        EXPECT_EQ(run(with(with(c.args, "--strict"), p.string())).exitCode, c.strictExitCode);
        const Outcome json = run(with(with(c.args, "--json"), p.string()));
        EXPECT_EQ(json.exitCode, c.exitCode);
        const auto j = nlohmann::json::parse(json.out);
        int found = 0;
        for (const auto& f : j["findings"]) {
            if (f["kind"] != c.kind)
                continue;
            ++found;
            EXPECT_EQ(f["severity"], c.severity) << f.dump();
        }
        EXPECT_EQ(found, 1) << json.out;
        EXPECT_EQ(j["passed"].get<bool>(), c.exitCode == 0);
        const auto strictJson = nlohmann::json::parse(
            run(with(with(with(c.args, "--json"), "--strict"), p.string())).out);
        EXPECT_EQ(strictJson["passed"].get<bool>(), c.strictExitCode == 0);
    }
}

// --strict fails a file on data lost inside one memory region; jumps between regions, to the
// next 64 KiB page and orgs off the record grid are how builds are laid out.
TEST_F(KalvoCheck, StrictTellsLossFromLayout) {
    const std::vector<int> full(16, 0x01);
    const std::vector<int> word = {0x01, 0x00};
    std::string block; // 0x00-0x3F in four full records
    for (int a = 0; a < 0x40; a += 16)
        block += record(0, a, full);
    const std::string config14 = record(0, 0x400E, {0xF1, 0x3F});
    struct Case {
        const char* name;
        std::string bytes;
        int strictExitCode;
        const char* finding; // in the address check's section, empty for none
    } cases[] = {
        {"whole block, configuration word", block + config14 + kEnd, 0, ""},
        {"ID, configuration and EEPROM",
         block + record(0, 0x4000, {1, 0, 2, 0, 3, 0, 4, 0}) + config14 +
             record(0, 0x4200, {0xAA, 0, 0x55, 0}) + kEnd,
         0, ""},
        {"enhanced part: configuration and EEPROM in page 1",
         block + record(4, 0, {0, 1}) + record(0, 0x000E, {0xE4, 0x3F, 0xFF, 0x1F}) +
             record(0, 0xE000, {1, 0, 2, 0}) + kEnd,
         0, ""},
        {"PIC18: code on the next 64 KiB page, configuration, EEPROM",
         record(4, 0, {0, 0}) + block + record(4, 0, {0, 1}) + record(0, 0x0100, full) +
             record(4, 0, {0, 0x30}) + record(0, 0, {0x00, 0x0E}) + record(4, 0, {0, 0xF0}) +
             record(0, 0, {1, 2, 3, 4}) + kEnd,
         0, ""},
        {"org 4 after a goto", record(0, 0, word) + record(0, 0x08, full) + kEnd, 0, ""},
        {"org to a round address after a short record",
         record(0, 0, full) + record(0, 0x10, {1, 2, 3, 4, 5, 6}) + record(0, 0x200, full) + kEnd,
         0, ""},
        {"a short record that ends on the grid, one record lost",
         record(0, 0x08, std::vector<int>(8, 1)) + record(0, 0x20, full) + kEnd, 1,
         "Между строками 1 и 2 пропущены данные: адреса 0x000010 → 0x000020"},
        {"line deleted", record(0, 0, full) + record(0, 0x20, full) + record(0, 0x30, full) + kEnd,
         1, "Между строками 1 и 2 пропущены данные: адреса 0x000010 → 0x000020"},
        {"line blanked", record(0, 0, full) + "\n" + record(0, 0x20, full) + kEnd, 1,
         "Между строками 1 и 3 пропущены данные: адреса 0x000010 → 0x000020"},
        {"lost lines in EEPROM", block + record(0, 0x4200, full) + record(0, 0x4220, full) + kEnd,
         1,
         "Между строками 5 и 6 пропущены данные: адреса 0x004210 → 0x004220 (слово 0x2110), "
         "область: EEPROM\n"},
        {"configuration before the code", config14 + block + kEnd, 0, ""},
        {"step back inside program memory", record(0, 0x100, full) + block + kEnd, 1,
         "Строка 2 лежит ниже строки 1: адреса 0x000110 → 0x000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = write("file.hex", c.bytes);
        const Outcome o = run({p.string()});
        EXPECT_EQ(o.exitCode, 0) << o.out;
        EXPECT_EQ(run({"--strict", p.string()}).exitCode, c.strictExitCode) << o.out;
        const std::string header = "**** Проверка адресов ****\n";
        const std::size_t at = o.out.find(header);
        ASSERT_NE(at, std::string::npos) << o.out;
        const std::string section = o.out.substr(at + header.size());
        if (*c.finding) {
            EXPECT_TRUE(section.starts_with(std::string("    ") + c.finding)) << o.out;
            EXPECT_NE(section.find("\nПри проверке найдено 1 возможных ошибок\n"),
                      std::string::npos)
                << o.out;
        } else {
            EXPECT_TRUE(section.starts_with("\nОшибок не обнаружено\n")) << o.out;
        }
    }
    // Without the address check nothing tells layout from loss: every possible error counts.
    const fs::path p = write("file.hex", block + config14 + kEnd);
    EXPECT_EQ(run({"--strict", p.string()}).exitCode, 0);
    EXPECT_EQ(run({"--strict", "--checks=lines,gaps", p.string()}).exitCode, 1);
}

// Comment lines after the end record, as a compiler signs its builds, are notes; the window's
// report keeps calling them lines after the end.
TEST_F(KalvoCheck, CommentsAfterTheEndRecordAreNotes) {
    const std::string code = record(0, 0, std::vector<int>(16, 1));
    const fs::path p =
        write("signed.hex", code + kEnd + ";PIC16F877\n  ;CRC=2B4F  CREATED=\"15-Dec-26\"\n");
    const Outcome o = run({p.string()});
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("Комментарий после признака конца файла в строке 3: ;PIC16F877\n"
                         "Комментарий после признака конца файла в строке 4: ;CRC=2B4F  "
                         "CREATED=\"15-Dec-26\"\n"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(o.out.find("находится после признака конца файла"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nОшибок не обнаруженно\n"), std::string::npos) << o.out;
    EXPECT_TRUE(o.out.ends_with("Ошибок: 0, возможных ошибок: 0\n")) << o.out;
    const auto j = nlohmann::json::parse(run({"--json", p.string()}).out);
    EXPECT_EQ(j["notes"], 2);
    EXPECT_EQ(j["errors"], 0);

    const Outcome window = run(with(kWindowReport, p.string()));
    EXPECT_EQ(window.exitCode, 1);
    EXPECT_TRUE(window.out.starts_with("Строка 3 находится после признака конца файла\n"
                                       "Строка 4 находится после признака конца файла\n\n"
                                       "**** Построчная проверка ****\n"
                                       "    В строке 3 ошибка \""))
        << window.out;

    // A data record after the end stays an error, comments or not.
    const fs::path late = write("late.hex", code + kEnd + ";PIC16F877\n" + code);
    const Outcome l = run({late.string()});
    EXPECT_EQ(l.exitCode, 1);
    EXPECT_NE(l.out.find("Строка 4 находится после признака конца файла\n"), std::string::npos)
        << l.out;
}

// Data in no memory region the family has is an error of its own, at the first byte outside;
// a record across two regions that meet is not.
TEST_F(KalvoCheck, DataOutsideTheFamilysMemoryIsAnError) {
    const std::vector<int> full(16, 0x01);
    const std::string code = record(0, 0, full);
    const std::string pic18 = record(4, 0, {0x00, 0x30}) + record(0, 0, {0x00, 0x0E}); // config
    struct Case {
        const char* name;
        std::string bytes;
        const char* finding; // empty: none
        std::uint64_t address;
    } cases[] = {
        {"14-bit, past the EEPROM", code + record(0, 0x5000, {0, 0}) + kEnd,
         "    Строка 2 пишет по адресу 0x005000 (слово 0x2800), вне известных областей памяти\n",
         0x5000},
        {"14-bit, ID words running into the reserved ones", code + record(0, 0x4000, full) + kEnd,
         "    Строка 2 пишет по адресу 0x004008 (слово 0x2004), вне известных областей памяти\n",
         0x4008},
        {"14-bit, program memory into the ID words", record(0, 0x3FF8, full) + kEnd, "", 0},
        {"enhanced, past the configuration words",
         code + record(4, 0, {0, 1}) + record(0, 0x0020, {0, 0}) + kEnd,
         "    Строка 3 пишет по адресу 0x010020 (слово 0x8010), вне известных областей памяти\n",
         0x10020},
        {"PIC18, past the device ID",
         code + pic18 + record(4, 0, {0x00, 0x40}) + record(0, 0x10, {0, 0}) + kEnd,
         "    Строка 5 пишет по адресу 0x400010, вне известных областей памяти\n", 0x400010},
        {"PIC18, a program record moved among the configuration bytes",
         code + pic18 + record(0, 0x0830, full) + kEnd,
         "    Строка 4 пишет по адресу 0x300830, вне известных областей памяти\n", 0x300830},
        {"PIC18, 64 ID bytes and the EEPROM of newer parts",
         code + record(4, 0, {0x00, 0x20}) + record(0, 0x30, full) + pic18 +
             record(4, 0, {0x00, 0x31}) + record(0, 0, full) + record(4, 0, {0x00, 0x38}) +
             record(0, 0x3F0, full) + kEnd,
         "", 0},
        {"PIC18, configuration and EEPROM",
         code + pic18 + record(4, 0, {0, 0xF0}) + record(0, 0, {1, 2}) + kEnd, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = write("file.hex", c.bytes);
        const Outcome o = run({p.string()});
        const std::string header = "**** Проверка адресов ****\n";
        const std::size_t at = o.out.find(header);
        ASSERT_NE(at, std::string::npos) << o.out;
        const std::string section = o.out.substr(at + header.size());
        const auto j = nlohmann::json::parse(run({"--json", p.string()}).out);
        std::vector<nlohmann::json> outside;
        for (const auto& f : j["findings"]) {
            if (f["kind"] == "outside")
                outside.push_back(f);
        }
        if (*c.finding) {
            EXPECT_EQ(o.exitCode, 1);
            EXPECT_TRUE(section.starts_with(std::string(c.finding) + "\nПри проверке найдено 1 "))
                << o.out;
            ASSERT_EQ(outside.size(), 1u) << j.dump();
            EXPECT_EQ(outside[0]["severity"], "error");
            EXPECT_EQ(outside[0]["addresses"][0], c.address);
            EXPECT_EQ(outside[0]["region"], "unknown");
        } else {
            EXPECT_EQ(o.exitCode, 0) << o.out;
            EXPECT_TRUE(section.starts_with("\nОшибок не обнаружено\n")) << o.out;
            EXPECT_TRUE(outside.empty()) << j.dump();
        }
    }
}

} // namespace
