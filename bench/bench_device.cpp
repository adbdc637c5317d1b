// Speed of the device data: reading one device's header and linker script, learning a J part's
// settings from gpasm and finding them in the cache again, and the pass that
// lays a whole file over the device's memory (regions, outside data, configuration words), and
// the picture of program memory drawn from that map.
#include "cli/addressscan.h"
#include "cli/devicecheck.h"
#include "hexgen.h"
#include "pic/devicedata.h"
#include "pic/memorymap.h"
#include "pic/memorypicture.h"
#include "search/core/buffersearchhost.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace kalvo;

// A fresh library each time: the folder listed, the two files read and parsed.
void BM_LoadDevice(benchmark::State& state, const char* name) {
    for (auto _ : state) {
        const DeviceLibrary library;
        std::string error;
        const auto device = library.load(name, error);
        if (!device) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(device->config.size());
    }
}
BENCHMARK_CAPTURE(BM_LoadDevice, pic16f877a, "16F877A")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadDevice, pic18f45k22, "18F45K22")->Unit(benchmark::kMillisecond);
// A header full of alias spellings, and one whose equates name options otherwise than the
// CONFIG directive does.
BENCHMARK_CAPTURE(BM_LoadDevice, pic12f675, "12F675")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadDevice, pic18f2220, "18F2220")->Unit(benchmark::kMillisecond);

// A J part's settings learnt from gpasm (its listing and two CONFIG programs), with no cache;
// then the same from the cache file a later start finds.
void BM_LearnJPart(benchmark::State& state, bool cached) {
    char folder[] = "/tmp/kalvo-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string cache = std::string(folder) + "/gpasm-config.ini";
    auto learning = std::make_shared<const ConfigLearning>(
        ConfigLearning{GpasmTool(), std::make_shared<LearnedConfigCache>(cache)});
    if (learning->gpasm.path().empty()) {
        state.SkipWithError("gpasm is not installed");
        return;
    }
    std::string error;
    if (cached)
        DeviceLibrary(std::string(DeviceText::kDefaultFolder), learning)
            .learnConfig("18F46J50", error);
    for (auto _ : state) {
        // A new cache object reads the file again, as a new start does.
        auto fresh = std::make_shared<const ConfigLearning>(
            ConfigLearning{learning->gpasm, std::make_shared<LearnedConfigCache>(cache)});
        const DeviceLibrary library(std::string(DeviceText::kDefaultFolder), fresh);
        const auto device = cached ? library.load("18F46J50", error)
                                   : library.learnConfig("18F46J50", error);
        if (!device || device->config.empty() || device->config[0].settings.empty()) {
            state.SkipWithError(("not learnt: " + error).c_str());
            break;
        }
        if (!cached) {
            state.PauseTiming();
            std::remove(cache.c_str());
            state.ResumeTiming();
        }
    }
    std::remove(cache.c_str());
    ::rmdir(folder);
}
BENCHMARK_CAPTURE(BM_LearnJPart, gpasm, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LearnJPart, cached, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same device again from the cache.
void BM_LoadDeviceCached(benchmark::State& state) {
    const DeviceLibrary library;
    std::string error;
    library.load("18F45K22", error);
    for (auto _ : state)
        benchmark::DoNotOptimize(library.load("18F45K22", error));
}
BENCHMARK(BM_LoadDeviceCached);

// The file's records against the device: the address scan and the device pass.
void BM_DeviceMap(benchmark::State& state) {
    const std::string& bytes = BenchPicHex(static_cast<int>(state.range(0)));
    const BufferSearchHost doc = BufferSearchHost::overView(bytes);
    const DeviceLibrary library;
    std::string error;
    const auto device = library.load("16F877A", error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        const AddressScan scan(doc, false);
        const DeviceCheck check(doc, scan, *device, device->family);
        benchmark::DoNotOptimize(check.configJson());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeviceMap)->Arg(250000)->Unit(benchmark::kMillisecond);

// The memory map the editor shows: used blocks, region use and outside records, built in
// slices of 20,000 lines as the idle time gives them.
void BM_MemoryMap(benchmark::State& state) {
    const std::string& bytes = BenchPicHex(static_cast<int>(state.range(0)));
    const BufferSearchHost doc = BufferSearchHost::overView(bytes);
    const DeviceLibrary library;
    std::string error;
    const auto device = library.load("16F877A", error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    const auto lineAt = [&](int k) {
        return doc.line(k);
    };
    std::size_t blocks = 0;
    for (auto _ : state) {
        MemoryMapBuilder builder(device);
        while (!builder.advance(doc.lineCount(), lineAt, 20000)) {
        }
        const MemoryMap map = builder.result();
        blocks = map.blocks.size();
        benchmark::DoNotOptimize(map.regions.data());
    }
    state.counters["blocks"] = static_cast<double>(blocks);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemoryMap)->Arg(250000)->Unit(benchmark::kMillisecond);

// The picture of program memory from the map of the file, as the panel lays it out once the map
// is built: 512 cells at most, whatever the number of blocks.
void BM_MemoryPicture(benchmark::State& state, const char* name) {
    const std::string& bytes = BenchPicHex(static_cast<int>(state.range(0)));
    const BufferSearchHost doc = BufferSearchHost::overView(bytes);
    const DeviceLibrary library;
    std::string error;
    const auto device = library.load(name, error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    MemoryMapBuilder builder(device);
    while (!builder.advance(
        doc.lineCount(), [&](int k) { return doc.line(k); }, 20000)) {
    }
    const MemoryMap map = builder.result();
    std::size_t shown = 0;
    for (auto _ : state) {
        const MemoryPicture picture = LayOutMemoryPicture(*device, map.blocks);
        shown = picture.blocks.size();
        benchmark::DoNotOptimize(picture.cells.data());
    }
    state.counters["blocks"] = static_cast<double>(map.blocks.size());
    state.counters["inProgram"] = static_cast<double>(shown);
}
BENCHMARK_CAPTURE(BM_MemoryPicture, pic16f877a, "16F877A")
    ->Arg(250000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MemoryPicture, pic18f8722, "18F8722")
    ->Arg(250000)
    ->Unit(benchmark::kMicrosecond);

// The worst case for the picture: 128 KB of program memory in 32,768 blocks of two bytes apart.
void BM_MemoryPictureManyBlocks(benchmark::State& state) {
    const DeviceLibrary library;
    std::string error;
    const auto device = library.load("18F8722", error);
    if (!device) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<UsedBlock> blocks;
    for (std::uint64_t at = 0; at < 0x20000; at += 4)
        blocks.push_back({at, at + 2, static_cast<int>(blocks.size())});
    for (auto _ : state)
        benchmark::DoNotOptimize(LayOutMemoryPicture(*device, blocks).cells.data());
    state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK(BM_MemoryPictureManyBlocks)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
