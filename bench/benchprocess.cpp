// Starts programs by path with posix_spawn and reads their peak memory from wait4.
#include "benchprocess.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvo {

std::filesystem::path KalvoCheckPath() {
    if (const char* env = std::getenv("KALVO_CHECK"))
        return env;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "src" /
           "cli" / "kalvo-check";
}

bool RunProcess(const std::vector<std::string>& args, int& status, long& maxRssKiB,
                double* cpuSeconds) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    maxRssKiB = usage.ru_maxrss;
    if (cpuSeconds) {
        const auto seconds = [](const timeval& t) {
            return t.tv_sec + t.tv_usec / 1e6;
        };
        *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return true;
}

} // namespace kalvo
