// A check that holds in every build of a fuzz target: a broken property aborts with the reason,
// which both libFuzzer and the corpus replay report as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond);       \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

#include <filesystem>
#include <string>
#include <unistd.h>

// One scratch file for the whole run, in a fresh folder under $TMPDIR (or /tmp) that is removed
// when the program ends.
inline const std::string& FuzzScratchFile(const char* name) {
    static std::string dir;
    static const std::string path = [name] {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalvo-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(dir.data()) != nullptr);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return dir + "/" + name;
    }();
    return path;
}
