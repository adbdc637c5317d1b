// Speed of the device data: reading one device's header and linker script, and the pass that
// lays a whole file over the device's memory (regions, outside data, configuration words).
#include "cli/addressscan.h"
#include "cli/devicecheck.h"
#include "hexgen.h"
#include "pic/devicedata.h"
#include "pic/memorymap.h"
#include "search/core/buffersearchhost.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
