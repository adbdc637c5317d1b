// Whole-process runs for the benchmarks that compare kalvo-check with other programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kalvo {

// kalvo-check of this build tree, or $KALVO_CHECK when set.
std::filesystem::path KalvoCheckPath();

// Runs args[0] (a path) with its output thrown away; gives the exit status and peak memory, and
// the processor time (user and system) it used when asked: on a shared machine that time moves
// far less with the load than the time on the clock.
bool RunProcess(const std::vector<std::string>& args, int& status, long& maxRssKiB,
                double* cpuSeconds = nullptr);

} // namespace kalvo
