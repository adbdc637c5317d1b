// Runs kalvo-check as a user does: arguments in, report, errors and exit status out.
#pragma once

#include "../support/hexrecord.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kalvo::testing {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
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

using test::record;

inline const std::string kEnd = ":00000001FF\n";

// The options that give the error search window's report.
inline const std::vector<std::string> kWindowReport = {"--checks=lines,gaps,repeats",
                                                       "--format=3fff"};

// A fresh folder per test; the program's output goes through files there.
class CheckRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kalvo-check-test-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        // What the programs keep for the user (gpasm's answers) stays in the test's folder.
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // Runs `program` (kalvo-check unless given) with standard input from /dev/null. With `uid`
    // set, the child takes that user and group before it starts the program.
    Outcome run(const std::vector<std::string>& args, const char* program = KALVO_CHECK_BIN,
                uid_t uid = 0) {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const fs::path out = m_dir / "stdout";
        const fs::path err = m_dir / "stderr";
        const pid_t pid = fork();
        if (pid < 0) {
            ADD_FAILURE() << "cannot fork";
            return {};
        }
        if (pid == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                _exit(126);
            if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0))
                _exit(126);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome o;
        o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        o.out = readFile(out);
        o.err = readFile(err);
        return o;
    }

    fs::path m_dir;
};

} // namespace kalvo::testing
