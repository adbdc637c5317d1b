#include "benchsupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace kalvo {

PromptAnswer NoPrompts::message(const MessageRequest& request) {
    std::fprintf(stderr, "unexpected box: %s\n", request.text.c_str());
    std::abort();
}

namespace {

std::vector<std::string>& benchFiles() {
    static std::vector<std::string> files;
    return files;
}

} // namespace

std::string WriteBenchFile(const std::string& stem, const std::string& bytes) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalvo-bench-" + stem +
                             "-" + std::to_string(::getpid()) + ".hex";
    std::ofstream(path, std::ios::binary) << bytes;
    // The list exists before the handler is registered, so it is destroyed only after it ran.
    std::vector<std::string>& files = benchFiles();
    static std::once_flag cleanUp;
    std::call_once(cleanUp, [] {
        std::atexit([] {
            for (const std::string& file : benchFiles())
                std::remove(file.c_str());
        });
    });
    files.push_back(path);
    return path;
}

long StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == std::string(field) + ":") {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

} // namespace kalvo
