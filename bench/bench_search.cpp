// Speed of the whole-file error search: the engine in process, kalvo-check against srec_info.
#include "benchprocess.h"
#include "hex/hexline.h"
#include "hexgen.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kalvo::BufferSearchHost;

constexpr double kBroken = 0.01;

const std::string& image(int lines, bool broken) {
    static std::map<std::pair<int, bool>, std::string> cache;
    auto& s = cache[{lines, broken}];
    if (s.empty())
        s = kalvo::GeneratePicHex(lines, broken ? kBroken : 0.0, 20240601u + lines);
    return s;
}

kalvo::SearchOptions allChecks() {
    kalvo::SearchOptions o;
    o.lineByLine = o.missingLines = o.repeatedLines = true;
    return o;
}

void BM_IndexLines(benchmark::State& state) {
    const std::string& bytes = image(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        BufferSearchHost host(bytes);
        benchmark::DoNotOptimize(host.lineCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ErrorSearch(benchmark::State& state) {
    const std::string& bytes = image(static_cast<int>(state.range(0)), state.range(1) != 0);
    BufferSearchHost host(bytes);
    std::size_t reportBytes = 0;
    host.setReportSink([&](std::string_view t) { reportBytes += t.size(); });
    for (auto _ : state) {
        reportBytes = 0;
        benchmark::DoNotOptimize(kalvo::ErrorSearch::run(allChecks(), host));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["report_bytes"] = static_cast<double>(reportBytes);
}

// The floor: a plain pass that validates every record with the analyser, nothing else.
void BM_PlainValidate(benchmark::State& state) {
    const std::string& bytes = image(static_cast<int>(state.range(0)), false);
    for (auto _ : state) {
        std::size_t bad = 0;
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            std::size_t e = bytes.find('\n', pos);
            if (e == std::string::npos)
                e = bytes.size();
            std::string_view line(bytes.data() + pos, e - pos);
            if (!line.empty() && kalvo::CheckHexLine(line, kalvo::HexDataFormat::Words3FFF).Flags)
                ++bad;
            pos = e + 1;
        }
        benchmark::DoNotOptimize(bad);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_IndexLines)->Arg(250000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorSearch)
    ->ArgsProduct({{4000, 250000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "broken"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainValidate)->Arg(250000)->Unit(benchmark::kMillisecond);

// Whole processes, side by side: the generated files are written once into a temporary folder.
fs::path imageFile(int lines, bool broken) {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("kalvo-bench-search-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(
                fs::temp_directory_path() / ("kalvo-bench-search-" + std::to_string(getpid())), ec);
        });
        return d;
    }();
    const fs::path file =
        dir / ("pic-" + std::to_string(lines) + (broken ? "-broken" : "") + ".hex");
    if (!fs::exists(file)) {
        std::ofstream(file, std::ios::binary) << image(lines, broken);
    }
    return file;
}

void runSideBySide(benchmark::State& state, bool kalvo) {
    const int lines = static_cast<int>(state.range(0));
    const bool broken = state.range(1) != 0;
    const fs::path file = imageFile(lines, broken);
    std::vector<std::string> args;
    if (kalvo)
        args = {kalvo::KalvoCheckPath().string(), file.string()};
    else
        args = {"/usr/bin/srec_info", file.string(), "-intel"};
    if (!fs::exists(args[0])) {
        state.SkipWithError((args[0] + " is missing; build or install it first").c_str());
        return;
    }
    long peak = 0;
    int status = 0;
    for (auto _ : state) {
        long rss = 0;
        if (!kalvo::RunProcess(args, status, rss)) {
            state.SkipWithError("could not run the program");
            return;
        }
        peak = std::max(peak, rss);
    }
    // No peak memory here: a spawned child inherits the parent's high-water mark across exec,
    // so measure it with /usr/bin/time -v instead.
    (void)peak;
    state.counters["exit"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Process_KalvoCheck(benchmark::State& state) {
    runSideBySide(state, true);
}
void BM_Process_SrecInfo(benchmark::State& state) {
    runSideBySide(state, false);
}

// kalvo-check's default check, timed by the processor time of the child, on files too small to
// wrap around the generator's 4 MiB, so every size holds the same kind of records.
std::vector<std::string> checkArgs(std::vector<std::string> args, int lines) {
    args.push_back(imageFile(lines, false).string());
    return args;
}

bool timeRun(benchmark::State& state, const std::vector<std::string>& args, double& cpu) {
    int status = 0;
    long rss = 0;
    if (!kalvo::RunProcess(args, status, rss, &cpu)) {
        state.SkipWithError(("could not run " + args[0]).c_str());
        return false;
    }
    state.counters["exit"] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

void runCheck(benchmark::State& state, const std::vector<std::string>& options) {
    const auto args = checkArgs(options, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        double cpu = 0;
        if (!timeRun(state, args, cpu))
            return;
        state.SetIterationTime(cpu);
    }
}

void BM_Check_Default(benchmark::State& state) {
    runCheck(state, {kalvo::KalvoCheckPath().string()});
}
void BM_Check_WindowReport(benchmark::State& state) {
    runCheck(state,
             {kalvo::KalvoCheckPath().string(), "--checks=lines,gaps,repeats", "--format=3fff"});
}

// The default check beside $KALVO_CHECK_REFERENCE (another build, e.g. the previous release)
// with its own defaults, run in turns so that both see the same load; the time is this build's,
// the counters hold both means and their ratio.
void BM_Check_DefaultBesideReference(benchmark::State& state) {
    const char* reference = std::getenv("KALVO_CHECK_REFERENCE");
    if (!reference) {
        state.SkipWithError("set KALVO_CHECK_REFERENCE to the kalvo-check to compare with");
        return;
    }
    const int lines = static_cast<int>(state.range(0));
    const auto ours = checkArgs({kalvo::KalvoCheckPath().string()}, lines);
    const auto theirs = checkArgs({reference}, lines);
    double oursTotal = 0;
    double theirsTotal = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double a = 0;
        double b = 0;
        if (oursFirst ? !(timeRun(state, ours, a) && timeRun(state, theirs, b))
                      : !(timeRun(state, theirs, b) && timeRun(state, ours, a)))
            return;
        oursFirst = !oursFirst;
        oursTotal += a;
        theirsTotal += b;
        state.SetIterationTime(a);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1e3 * oursTotal / n;
    state.counters["reference_ms"] = 1e3 * theirsTotal / n;
    state.counters["ratio"] = theirsTotal > 0 ? oursTotal / theirsTotal : 0;
}

BENCHMARK(BM_Check_DefaultBesideReference)
    ->Arg(250000)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Default)
    ->Arg(62500)
    ->Arg(125000)
    ->Arg(250000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_WindowReport)->Arg(250000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Process_KalvoCheck)
    ->ArgsProduct({{250000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "broken"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Process_SrecInfo)
    ->ArgsProduct({{250000, 1000000}, {0, 1}})
    ->ArgNames({"lines", "broken"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// `--write-hex DIR` writes the generated images into DIR (for comparisons by hand) and exits.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-hex") == 0) {
        for (int lines : {4000, 250000, 1000000}) {
            for (bool broken : {false, true}) {
                const fs::path file = fs::path(argv[2]) / ("pic-" + std::to_string(lines) +
                                                           (broken ? "-broken" : "") + ".hex");
                std::ofstream(file, std::ios::binary) << image(lines, broken);
                std::printf("%s\n", file.c_str());
            }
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
