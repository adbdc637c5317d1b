// Speed of kalvo-diff: reading and comparing images in process, and whole runs beside kalvo-check.
#include "benchprocess.h"
#include "hexgen.h"
#include "pic/imagecompare.h"
#include "pic/memoryimage.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 250000;

// A clean build: kalvo-diff refuses broken records, and kalvo-check should see the same file.
const std::string& build() {
    static const std::string text = kalvo::GeneratePicHex(kLines, 0.0, 20240601u + kLines);
    return text;
}

// The next build: one program word changed in the middle of the file, its checksum mended.
const std::string& nextBuild() {
    static const std::string text = [] {
        std::string t = build();
        std::size_t at = 0;
        for (int line = 0; line < kLines / 2; ++line)
            at = t.find('\n', at) + 1;
        // The record's bytes, its first data byte one up, and a new checksum.
        const std::size_t end = t.find('\r', at);
        std::vector<unsigned> bytes;
        for (std::size_t k = at + 1; k + 1 < end; k += 2)
            bytes.push_back(static_cast<unsigned>(std::stoul(t.substr(k, 2), nullptr, 16)));
        bytes[4] = (bytes[4] + 1) & 0xFF;
        unsigned sum = 0;
        for (std::size_t k = 0; k + 1 < bytes.size(); ++k)
            sum += bytes[k];
        bytes.back() = (0x100 - (sum & 0xFF)) & 0xFF;
        std::string record = ":";
        for (unsigned b : bytes) {
            char pair[4];
            std::snprintf(pair, sizeof pair, "%02X", b);
            record += pair;
        }
        t.replace(at, end - at, record);
        return t;
    }();
    return text;
}

kalvo::MemoryImage readImage(const std::string& text) {
    kalvo::HexReadError error;
    auto image = kalvo::MemoryImage::read(text, error);
    if (!image) {
        std::fprintf(stderr, "bench_diff: generated line %d: %s\n", error.line + 1,
                     error.reason.c_str());
        std::abort();
    }
    return std::move(*image);
}

void BM_ReadImage(benchmark::State& state) {
    const std::string& text = build();
    for (auto _ : state) {
        auto image = readImage(text);
        benchmark::DoNotOptimize(image.definedBytes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_CompareImages(benchmark::State& state) {
    const kalvo::MemoryImage a = readImage(build());
    const kalvo::MemoryImage b = readImage(nextBuild());
    kalvo::CompareOptions options;
    options.unit = state.range(0) ? kalvo::CompareUnit::Words : kalvo::CompareUnit::Bytes;
    std::uint64_t ranges = 0;
    for (auto _ : state)
        ranges = kalvo::CompareImages(a, b, options, [](const kalvo::DiffRange&) {}).ranges;
    state.counters["ranges"] = static_cast<double>(ranges);
}

fs::path fileOf(const char* name, const std::string& text) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kalvo-bench-diff-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(
                fs::temp_directory_path() / ("kalvo-bench-diff-" + std::to_string(getpid())), ec);
        });
        return d;
    }();
    const fs::path file = dir / name;
    if (!fs::exists(file))
        std::ofstream(file, std::ios::binary) << text;
    return file;
}

fs::path kalvoDiffPath() {
    if (const char* env = std::getenv("KALVO_DIFF"))
        return env;
    return kalvo::KalvoCheckPath().parent_path() / "kalvo-diff";
}

// `expected` is the exit status the run must end with; -1 takes 0 or 1.
bool timeRun(benchmark::State& state, const std::vector<std::string>& args, double& cpu,
             int expected) {
    int status = 0;
    long rss = 0;
    if (!kalvo::RunProcess(args, status, rss, &cpu)) {
        state.SkipWithError(("could not run " + args[0]).c_str());
        return false;
    }
    // kalvo-check finds the generated image too large for any family's memory: any report will
    // do, but no trouble.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (expected >= 0 ? code != expected : (code != 0 && code != 1)) {
        state.SkipWithError((args[0] + " ended with another status").c_str());
        return false;
    }
    return true;
}

// kalvo-diff of two 250,000-line builds beside kalvo-check of one, in turns so that both see the
// same load, by the processor time of each child; the time is kalvo-diff's, the counters hold
// both means and their ratio. `words` compares program words instead of bytes.
void BM_DiffBesideCheck(benchmark::State& state) {
    const fs::path a = fileOf("a.hex", build());
    const fs::path b = fileOf("b.hex", nextBuild());
    std::vector<std::string> diff = {kalvoDiffPath().string()};
    if (state.range(0))
        diff.push_back("--words");
    diff.push_back(a.string());
    diff.push_back(b.string());
    const std::vector<std::string> check = {kalvo::KalvoCheckPath().string(), a.string()};
    for (const auto& args : {diff, check}) {
        if (!fs::exists(args[0])) {
            state.SkipWithError((args[0] + " is missing; build it first").c_str());
            return;
        }
    }
    double diffTotal = 0;
    double checkTotal = 0;
    bool diffFirst = true;
    for (auto _ : state) {
        double d = 0;
        double c = 0;
        if (diffFirst ? !(timeRun(state, diff, d, 1) && timeRun(state, check, c, -1))
                      : !(timeRun(state, check, c, -1) && timeRun(state, diff, d, 1)))
            return;
        diffFirst = !diffFirst;
        diffTotal += d;
        checkTotal += c;
        state.SetIterationTime(d);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["diff_ms"] = 1e3 * diffTotal / n;
    state.counters["check_ms"] = 1e3 * checkTotal / n;
    state.counters["ratio"] = checkTotal > 0 ? diffTotal / checkTotal : 0;
}

BENCHMARK(BM_ReadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareImages)->ArgName("words")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffBesideCheck)
    ->ArgName("words")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// `--write-hex DIR` writes both builds into DIR (for runs by hand) and exits.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-hex") == 0) {
        for (const auto& [name, text] : {std::pair{"a.hex", &build()}, {"b.hex", &nextBuild()}}) {
            const fs::path file = fs::path(argv[2]) / name;
            std::ofstream(file, std::ios::binary) << *text;
            std::printf("%s\n", file.c_str());
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
