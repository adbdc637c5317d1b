// kalvo-check as a user runs it: report on standard output, exit status, errors, odd input.
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    return std::string(KALVO_FIXTURES) + "/search/" + name;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int exitCode = -1; // -1 when killed by a signal
    std::string out;
    std::string err;
};

class KalvoCheck : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kalvo-check-test-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {KALVO_CHECK_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = m_dir / "stdout";
        const fs::path err = m_dir / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Outcome o;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return o;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = readFile(out);
        o.err = readFile(err);
        return o;
    }

    fs::path m_dir;
};

TEST_F(KalvoCheck, ExitStatusTellsWhetherAnythingWasFound) {
    struct Case {
        const char* fixture;
        const char* golden;
        int exitCode;
    } cases[] = {
        {"clean.hex", "clean.report", 0},         {"two-line.hex", "two-line.report", 0},
        {"one-line.hex", "one-line.report", 0},   {"addresses.hex", "addresses.report", 1},
        {"no-end.hex", "no-end.report", 1},       // only the end record is missing
        {"after-end.hex", "after-end.report", 1}, // lines after the end record
        {"repeats.hex", "repeats.report", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const Outcome o = run({fixture(c.fixture)});
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_EQ(o.out, readFile(fixture(c.golden)));
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(KalvoCheck, OptionsSelectChecksAndFormat) {
    Outcome o = run({"--checks=lines", fixture("bad-lines.hex")});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, readFile(fixture("bad-lines-3fff.report")));
    o = run({"--checks=lines", "--format=ffff", fixture("bad-lines.hex")});
    EXPECT_EQ(o.out, readFile(fixture("bad-lines-ffff.report")));
    // Only the gaps of a file whose only faults are repeats: nothing found.
    const fs::path twice = write("twice.hex", ":10000000070221043B0655086F0A890CA30EBD1098\n"
                                              ":10000000070221043B0655086F0A890CA30EBD1098\n"
                                              ":00000001FF\n");
    EXPECT_EQ(run({"--checks=gaps", twice.string()}).exitCode, 0);
    EXPECT_EQ(run({"--checks=repeats,gaps", twice.string()}).exitCode, 1);
}

TEST_F(KalvoCheck, SeveralFilesGetHeadersAndAnUnreadableOneDoesNotStopTheOthers) {
    const std::string a = fixture("clean.hex");
    const std::string b = fixture("repeats.hex");
    const std::string missing = (m_dir / "missing.hex").string();
    const Outcome o = run({a, missing, b});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.out, "==> " + a + " <==\n" + readFile(fixture("clean.report")) + "\n==> " + b +
                         " <==\n" + readFile(fixture("repeats.report")));
    EXPECT_EQ(o.err, "kalvo-check: " + missing + ": No such file or directory\n");

    const Outcome two = run({a, b});
    EXPECT_EQ(two.exitCode, 1);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = run(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode);
        EXPECT_NE(o.out.find(c.inOut), std::string::npos) << o.out;
        EXPECT_NE(o.err.find(c.inErr), std::string::npos) << o.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(o.out, "");
        }
    }
}

TEST_F(KalvoCheck, ADirectoryIsReportedWithTheSystemsReason) {
    const Outcome o = run({m_dir.string()});
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.err, "kalvo-check: " + m_dir.string() + ": Is a directory\n");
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
        const Outcome o = run({p.string()});
        EXPECT_TRUE(o.exitCode == 0 || o.exitCode == 1) << o.err;
        EXPECT_EQ(o.err, "");
    }
}

} // namespace
