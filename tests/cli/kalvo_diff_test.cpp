// kalvo-diff run as a user runs it: two files on disk in, report and exit status out.
#include "checkrun.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace kalvo::testing {
namespace {

using Json = nlohmann::json;

// Fixture for running the kalvo-diff binary: diff passes the argument list and KALVO_DIFF_BIN to
// CheckRun::run, and uid 0 unless a case asks for another.
class KalvoDiff : public CheckRun {
protected:
    // Only the permission case passes a uid other than 0, so that the child runs as an
    // unprivileged user.
    Outcome diff(std::vector<std::string> args, uid_t uid = 0) {
        return run(args, KALVO_DIFF_BIN, uid);
    }
};

// The same records as another writer puts them: lower case, CR LF.
std::string lowerCrLf(const std::string& text) {
    // Rewrites text that is already valid: each '\n' becomes "\r\n" and every other character goes
    // through tolower, so ":0A" comes out as ":0a"; the tool must read both forms as the same
    // memory.
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(std::tolower(c)));
    return out;
}

// One command line: a and b are the file contents, options go before the two paths, and exitCode
// and out are the status and standard output expected.
struct Case {
    const char* name;
    std::string a;
    std::string b;
    std::vector<std::string> options;
    int exitCode;
    std::string out;
};

// Each case rewrites a.hex and b.hex under the same names, so no case sees the files of the one
// before it.
TEST_F(KalvoDiff, ReportsByCase) {
    const std::string end = kEnd;
    // Forty equal bytes are more than the sixteen units a report line shows, so the text stops at
    // sixteen and adds "…", while the summary still counts 40 changed bytes.
    std::vector<int> many(40, 0x11);
    std::vector<int> others(40, 0x22);
    const std::vector<Case> cases = {
        {"same memory in another layout",
         record(4, 0, {0, 0}) + record(0, 0, {1, 2, 3, 4}) + record(0, 0x400E, {0x10, 0x3F}) + end,
         lowerCrLf(record(0, 0x400E, {0x10, 0x3F}) + record(0, 0, {1, 2}) + record(2, 0, {0, 0}) +
                   record(0, 2, {3, 4}) + end),
         {},
         0,
         "Память одинакова\n"},
        {"one changed byte, with the lines of both records",
         record(0, 0, {1, 2}) + record(0, 2, {3, 4}) + end,
         record(0, 0, {1, 2, 9, 4}) + end,
         {},
         1,
         "0x000002  A: 03 (строка 2)  B: 09 (строка 1)\n"
         "Различий: 1 (байт изменено: 1, только в A: 0, только в B: 0)\n"},
        {"ranges held by one file only",
         record(0, 0, {1, 2}) + end,
         record(0, 0x10, {0}) + record(0, 0, {1, 2}) + record(0, 0x20, {0, 0}) + end,
         {},
         1,
         "0x000010  только в B: 00 (строка 1)\n"
         "0x000020-0x000021  только в B: 00 00 (строка 3)\n"
         "Различий: 2 (байт изменено: 0, только в A: 0, только в B: 3)\n"},
        {"14-bit words by word address",
         record(0, 0x20, {0x07, 0x30, 0x08, 0x30}) + end,
         record(0, 0x20, {0x07, 0x30, 0x09, 0x30}) + end,
         {"--words"},
         1,
         "сл.0x0011  A: 3008 (строка 1)  B: 3009 (строка 1)\n"
         "Различий: 1 (слов изменено: 1, только в A: 0, только в B: 0)\n"},
        {"16-bit words by byte address",
         record(0, 0x20, {0x07, 0x30, 0x08, 0x30}) + end,
         record(0, 0x20, {0x07, 0x30, 0x09, 0x30}) + end,
         {"--words", "--format=FFFF"},
         1,
         "0x000022  A: 3008 (строка 1)  B: 3009 (строка 1)\n"
         "Различий: 1 (слов изменено: 1, только в A: 0, только в B: 0)\n"},
        // A PIC18 configuration record in either file makes auto take 16-bit words.
        {"auto words from a PIC18 file",
         record(0, 0x20, {0x07, 0x30}) + end,
         record(0, 0x20, {0x07, 0x31}) + record(4, 0, {0, 0x30}) + record(0, 0, {0x22}) + end,
         {"--words"},
         1,
         "0x000020  A: 3007 (строка 1)  B: 3107 (строка 1)\n"
         "0x300000  только в B: --22 (строка 3)\n"
         "Различий: 2 (слов изменено: 1, только в A: 0, только в B: 1)\n"},
        // A read-back of the whole chip against the file that was flashed.
        {"erased words ignored",
         record(0, 0, {0x07, 0x30}) + end,
         record(0, 0, {0x07, 0x30, 0xFF, 0x3F, 0xFF, 0x3F}) + record(0, 0x400E, {0x10, 0x3F}) + end,
         {"--words", "--format=3fff", "--ignore-blank"},
         1,
         "сл.0x2007  только в B: 3F10 (строка 2)\n"
         "Различий: 1 (слов изменено: 0, только в A: 0, только в B: 1)\n"},
        {"a long range shows its first units",
         record(0, 0, many) + end,
         record(0, 0, others) + end,
         {},
         1,
         "0x000000-0x000027  A: 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 … (строка 1)  "
         "B: 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22 22 … (строка 1)\n"
         "Различий: 1 (байт изменено: 40, только в A: 0, только в B: 0)\n"},
    };
    // Standard error must stay empty in every case, even when differences give status 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path a = write("a.hex", c.a);
        const fs::path b = write("b.hex", c.b);
        // Options come first and the paths A then B last, the order a user types them.
        std::vector<std::string> args = c.options;
        args.push_back(a.string());
        args.push_back(b.string());
        const Outcome o = diff(args);
        // Standard error is printed when the status is wrong, to show why the run failed.
        EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
}

// A holds bytes 01 02 03 at 0 and 05 at 0x10; B holds 01 09 03. That gives one changed range at
// byte 1 and one range only in A at 0x10.
TEST_F(KalvoDiff, JsonHoldsEveryRangeWithBothContents) {
    const fs::path a = write("a.hex", record(0, 0, {1, 2, 3}) + record(0, 0x10, {5}) + kEnd);
    const fs::path b = write("b.hex", record(0, 0, {1, 9, 3}) + kEnd);
    const Outcome o = diff({"--json", a.string(), b.string()});
    EXPECT_EQ(o.exitCode, 1);
    Json j;
    ASSERT_NO_THROW(j = Json::parse(o.out)) << o.out;
    EXPECT_EQ(j["fileA"], a.string());
    EXPECT_EQ(j["fileB"], b.string());
    EXPECT_EQ(j["unit"], "byte");
    ASSERT_EQ(j["ranges"].size(), 2u);
    // first and last are unit addresses and firstByte and endByte the byte span with its end
    // excluded, so the single byte 1 gives 1 and 2; contents are lists of hex strings.
    EXPECT_EQ(j["ranges"][0], (Json{{"kind", "changed"},
                                    {"first", 1},
                                    {"last", 1},
                                    {"firstByte", 1},
                                    {"endByte", 2},
                                    {"a", {"02"}},
                                    {"b", {"09"}},
                                    {"lineA", 1},
                                    {"lineB", 1}}));
    EXPECT_EQ(j["ranges"][1]["kind"], "onlyA");
    EXPECT_EQ(j["ranges"][1]["a"], Json{"05"});
    // A range only in A has no B contents, and b is null rather than absent or empty.
    EXPECT_TRUE(j["ranges"][1]["b"].is_null());
    EXPECT_EQ(j["summary"],
              (Json{{"same", false}, {"ranges", 2}, {"changed", 1}, {"onlyA", 1}, {"onlyB", 0}}));
    // A file compared with itself gives status 0 and summary.same true.
    const Outcome same = diff({"--json", a.string(), a.string()});
    EXPECT_EQ(same.exitCode, 0);
    EXPECT_EQ(Json::parse(same.out)["summary"]["same"], true);
}

// Every file that cannot be read or parsed ends the run with status 2. Plain output writes one
// line "kalvo-diff: path[:line]: reason" to standard error and nothing to standard output. JSON
// output still writes a document to standard output.
TEST_F(KalvoDiff, FilesThatCannotBeComparedExitTwo) {
    const fs::path good = write("good.hex", record(0, 0, {1, 2}) + kEnd);
    const fs::path locked = write("locked.hex", record(0, 0, {1, 2}) + kEnd);
    // Only the owner can read or write the file. The child at uid 65534 is not the owner and is
    // refused; the owner, root, still reads it at the end.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path fifo = m_dir / "fifo";
    // The FIFO is created and never opened for writing. The tool has to report it with the given
    // reason instead of waiting for a writer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const fs::path bad = write("bad.hex", record(4, 0, {0, 0}) + "\n" + record(0, 0, {1}) +
                                              ":0200000001020B\n" + kEnd);
    struct Trouble {
        std::string path;
        // With a uid of 0 the child runs as root.
        uid_t uid; // tests run as root: a child takes the unprivileged uid 65534 to be refused
        int line;
        std::string reason;
    } cases[] = {
        {(m_dir / "missing.hex").string(), 0, 0, "No such file or directory"},
        {m_dir.string(), 0, 0, "Is a directory"},
        {locked.string(), 65534, 0, "Permission denied"},
        {fifo.string(), 0, 0, "a FIFO that no process writes to"},
        {bad.string(), 0, 4,
         "bad record: checksum mismatch (the record says 0B, its bytes give FB)"},
    };
    for (const Trouble& c : cases) {
        SCOPED_TRACE(c.path);
        // The line is added only when it is nonzero, so a parse error reads "bad.hex:4" and an
        // open error gives the path alone.
        const std::string where = c.path + (c.line ? ":" + std::to_string(c.line) : "");
        // Either side; the other file is fine.
        Outcome o = diff({good.string(), c.path}, c.uid);
        // The broken file is B here and A in the JSON run below, so both sides are covered.
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "kalvo-diff: " + where + ": " + c.reason + "\n");
        // The JSON document for a failure has only fileA, fileB and errors; an error holds a line
        // only when the case gives one.
        o = diff({"--json", c.path, good.string()}, c.uid);
        EXPECT_EQ(o.exitCode, 2);
        Json error{{"file", c.path}, {"reason", c.reason}};
        if (c.line)
            error["line"] = c.line;
        EXPECT_EQ(Json::parse(o.out),
                  (Json{{"fileA", c.path}, {"fileB", good.string()}, {"errors", {error}}}));
    }
    // The owner can read the same file.
    EXPECT_EQ(diff({good.string(), locked.string()}).exitCode, 0);
}

// Out of memory is a message and status 2, never a crash: the address space is cut to the
// least in which two small files still compare, which leaves no room for two large ones.
TEST_F(KalvoDiff, RunningOutOfMemoryExitsTwo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs far more address space than any limit here";
#else
    // Record addresses wrap every 4096 records because k*16 is masked to 16 bits, so the file
    // grows to about 200000 lines while its addresses stay within 64 KiB.
    const fs::path small = write("small.hex", record(0, 0, {1, 2}) + kEnd);
    std::string text;
    for (int k = 0; k < 200000; ++k)
        text += record(0, (k * 16) & 0xFFFF, std::vector<int>(16, k & 0xFF));
    const fs::path large = write("large.hex", text + kEnd);
    // sh gets the binary as $0 and the file as $1. ulimit -v, in KiB, caps virtual memory, and
    // exec puts kalvo-diff in that same limited process, which then compares the file with itself.
    const auto limited = [&](int kib, const fs::path& file) {
        return run({"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$1\" \"$1\"",
                    KALVO_DIFF_BIN, file.string()},
                   "sh");
    };
    // Raises the limit in 8 MiB steps until the small pair compares with status 0, up to 1 GiB (1
    // << 20 KiB). The large pair is then run at that smallest limit.
    int kib = 8192;
    while (kib < (1 << 20) && limited(kib, small).exitCode != 0)
        kib += 8192;
    // Without a working limit the large run would prove nothing, so the test stops here.
    ASSERT_LT(kib, 1 << 20) << "kalvo-diff did not start under any limit";
    const Outcome o = limited(kib, large);
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("kalvo-diff: " + large.string() + ": ")) << o.err;
    // Either wording is accepted: the tool's own message, or the system text for a failed
    // allocation.
    EXPECT_TRUE(o.err.find("not enough memory") != std::string::npos ||
                o.err.find("Cannot allocate memory") != std::string::npos)
        << o.err;
#endif
}

// Each argument list must end with status 2 and the hint to use --help: one path, three paths, an
// unknown --format value, --bytes with two paths, and standard input named twice.
TEST_F(KalvoDiff, UsageAndOutputFaultsExitTwo) {
    const fs::path a = write("a.hex", record(0, 0, {1}) + kEnd);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{a.string()},
                                               {a.string(), a.string(), a.string()},
                                               {"--format=4fff", a.string(), a.string()},
                                               {"--bytes", a.string(), a.string()},
                                               {"-", "-"}}) {
        const Outcome o = diff(args);
        EXPECT_EQ(o.exitCode, 2) << args[0];
        EXPECT_TRUE(o.err.ends_with("Try 'kalvo-diff --help' for more information.\n")) << o.err;
    }
    // KALVO_VERSION is joined to the literal at compile time, so it must be a string literal.
    EXPECT_EQ(diff({"--version"}).out, "kalvo-diff " KALVO_VERSION "\n");
    EXPECT_EQ(diff({"--help"}).exitCode, 0);
    // A full disk under standard output is no silent success.
    const Outcome full =
        run({"-c", "exec \"$0\" \"$1\" \"$2\" >/dev/full", KALVO_DIFF_BIN, a.string(), a.string()},
            "sh");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_NE(full.err.find("kalvo-diff: standard output: No space left on device"),
              std::string::npos)
        << full.err;
    // Standard input as one of the files.
    EXPECT_EQ(
        run({"-c", "exec \"$0\" - \"$1\" <\"$1\"", KALVO_DIFF_BIN, a.string()}, "sh").exitCode, 0);
}

} // namespace
} // namespace kalvo::testing
