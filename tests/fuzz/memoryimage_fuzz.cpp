// The memory image of any bytes: a bad line named within the text, or pieces in strict address
// order whose bytes read back, and an image that compares equal to itself and wholly one-sided
// against nothing.
#include "fuzzcheck.h"
#include "pic/imagecompare.h"
#include "pic/memoryimage.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Counts lines as a reader sees them: LF, CR LF and a lone CR each end one, and a CR right
    // before an LF is counted only at the LF, so a CR LF b gives 2 lines and a CR CR b gives 3.
    std::size_t lines = 1;
    for (std::size_t k = 0; k < size; ++k)
        if (text[k] == '\n' || (text[k] == '\r' && !(k + 1 < size && text[k + 1] == '\n')))
            ++lines;
    HexReadError error;
    const std::optional<MemoryImage> image = MemoryImage::read(text, error);
    if (!image) {
        // A rejected text must name a zero-based line that exists in it and give a non-empty
        // reason.
        FUZZ_CHECK(error.line >= 0 && static_cast<std::size_t>(error.line) < lines);
        FUZZ_CHECK(!error.reason.empty());
        return 0;
    }
    std::uint64_t defined = 0;
    // reach is one past the end of the previous piece, held in 64 bits so that start plus length
    // cannot wrap.
    std::uint64_t reach = 0;
    for (const ImagePiece& p : image->pieces()) {
        // A start at or past reach keeps the pieces non-empty, apart from each other and in rising
        // address order.
        FUZZ_CHECK(p.length > 0 && p.start >= reach && p.line < lines);
        reach = std::uint64_t{p.start} + p.length;
        defined += p.length;
        // p.data is the offset of the piece's first byte in bytes(), so at() of its start must
        // return that byte.
        FUZZ_CHECK(image->at(p.start) == image->bytes()[p.data]);
        // The last byte of each piece, not only its first, must map back to the line it came from.
        FUZZ_CHECK(image->lineOf(p.start + p.length - 1) == static_cast<int>(p.line));
    }
    FUZZ_CHECK(defined == image->definedBytes());
    FUZZ_CHECK(image->endRecordLine() < static_cast<int>(lines));

    HexReadError none;
    const std::optional<MemoryImage> empty = MemoryImage::read("", none);
    FUZZ_CHECK(empty.has_value());
    for (const CompareUnit unit : {CompareUnit::Bytes, CompareUnit::Words}) {
        for (const bool ignoreBlank : {false, true}) {
            CompareOptions options;
            options.unit = unit;
            options.ignoreBlank = ignoreBlank;
            // This callback fails the run if it is ever called, so comparing an image with itself
            // must report no range at all.
            const auto nothing = [](const DiffRange&) {
                FUZZ_CHECK(false);
            };
            FUZZ_CHECK(CompareImages(*image, *image, options, nothing).same());
            std::uint64_t units = 0;
            const CompareSummary s =
                CompareImages(*image, *empty, options, [&](const DiffRange& r) {
                    // Against the empty image every range is one only the first image holds, with
                    // nothing and no line on the other side; units adds up their sizes.
                    FUZZ_CHECK(r.kind == DiffRange::Kind::OnlyA && r.b.empty() && r.lineB < 0);
                    units += r.a.size();
                });
            FUZZ_CHECK(s.onlyA == units && s.changed == 0 && s.onlyB == 0);
            // Only byte units with blanks kept must count exactly the defined bytes.
            if (unit == CompareUnit::Bytes && !ignoreBlank)
                FUZZ_CHECK(units == image->definedBytes());
        }
    }
    return 0;
}
