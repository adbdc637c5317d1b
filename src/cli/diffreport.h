// kalvo-diff's report of two memory images: one line per differing range and a summary, or one
// JSON object.
#pragma once

#include "cli/filecheck.h"
#include "pic/imagecompare.h"
#include "pic/memoryimage.h"

#include <functional>
#include <string>
#include <string_view>

namespace kalvo {

namespace DiffTexts {
inline constexpr std::string_view Same = "Память одинакова\n";
inline constexpr std::string_view SideA = "A: ";
inline constexpr std::string_view SideB = "B: ";
inline constexpr std::string_view OnlyA = "только в A: ";
inline constexpr std::string_view OnlyB = "только в B: ";
inline constexpr std::string_view LineHead = " (строка ";
inline constexpr std::string_view WordPrefix = "сл.";
inline constexpr std::string_view Differences = "Различий: ";
inline constexpr std::string_view ChangedBytes = " (байт изменено: ";
inline constexpr std::string_view ChangedWords = " (слов изменено: ";
inline constexpr std::string_view OnlyACount = ", только в A: ";
inline constexpr std::string_view OnlyBCount = ", только в B: ";
} // namespace DiffTexts

struct DiffOptions {
    CompareUnit unit = CompareUnit::Bytes;
    FormatChoice format = FormatChoice::Auto;
    bool ignoreBlank = false;
    bool json = false;
};

// A range's line shows this many units of each side; the JSON report holds them all.
inline constexpr std::size_t kShownUnits = 16;

// What the options come to for these two files: auto takes 16-bit words when the 04 records of
// either reach the memory only such parts have, as kalvo-check decides for one file.
CompareOptions ResolveDiffOptions(const DiffOptions& options, const MemoryImage& a,
                                  const MemoryImage& b);

// Compares the images and writes the report through `out`, a range at a time.
CompareSummary WriteDiffReport(const MemoryImage& a, const std::string& nameA, const MemoryImage& b,
                               const std::string& nameB, const DiffOptions& options,
                               const std::function<void(std::string_view)>& out);

// The JSON object of a comparison that could not be made: each file's trouble, its line
// (1-based) where a record is bad.
struct DiffTrouble {
    std::string file;
    int line = 0; // 0 when the file could not be read at all
    std::string reason;
};
std::string DiffTroubleJson(const std::string& nameA, const std::string& nameB,
                            const std::vector<DiffTrouble>& troubles);

} // namespace kalvo
