// Lines per second of the record analyser for a good and a bad 16-byte data record.
#include "hex/hexline.h"

#include <benchmark/benchmark.h>

namespace {

void analyse(benchmark::State& state, const char* line, bool good) {
    if ((kalvo::CheckHexLine(line, kalvo::HexDataFormat::Words3FFF).Flags == 0) != good) {
        state.SkipWithError("the sample line is not what its name says");
        return;
    }
    for (auto _ : state) {
        auto result = kalvo::CheckHexLine(line, kalvo::HexDataFormat::Words3FFF);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GoodDataRecord(benchmark::State& state) {
    analyse(state, ":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00", true);
}
void BM_BadDataRecord(benchmark::State& state) {
    // A high byte over 3F, a non-hex digit and a wrong checksum.
    analyse(state, ":10000000FF3FFF4FFF3FXF3FFF3FFF3FFF3FFF3F09", false);
}

BENCHMARK(BM_GoodDataRecord);
BENCHMARK(BM_BadDataRecord);

} // namespace

BENCHMARK_MAIN();
