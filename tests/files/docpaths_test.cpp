// Path pieces and the name a save dialog's answer is written to.
#include "files/docpaths.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

// Each row holds a path and the three pieces expected back from it, compared as strings, so an
// empty field expects an empty result.
struct PathCase {
    const char* path;
    const char* name;
    const char* dir;
    const char* ext;
};

// Rows mix slash and backslash, so the cut falls at whichever comes last:
// "C:\\mixed/dir\\f.tar.gz" keeps "C:\\mixed/dir\\" and only "gz" as extension.
TEST(DocPaths, SplitsAtTheLastSeparatorOfEitherKind) {
    const PathCase cases[] = {
        {"/home/u/prog.hex", "prog.hex", "/home/u/", "hex"},
        {"C:\\PIC\\A.HEX", "A.HEX", "C:\\PIC\\", "HEX"},
        {"C:\\mixed/dir\\f.tar.gz", "f.tar.gz", "C:\\mixed/dir\\", "gz"},
        {"plain", "plain", "", ""},
        {"dir.d/noext", "noext", "dir.d/", ""},
        {"/dir/", "", "/dir/", ""},
        {"rel/.hidden", ".hidden", "rel/", "hidden"},
        {"trailing.", "trailing.", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Every row shares the same checks, so the trace tags each failure with its path.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileNameOf(c.path), c.name);
        EXPECT_EQ(DirectoryOf(c.path), c.dir);
        EXPECT_EQ(ExtensionOf(c.path), c.ext);
    }
}

TEST(DocPaths, HexSuffixOnlyForANameWithoutExtensionUnderTheFirstFilter) {
    EXPECT_EQ(SaveTargetPath("/d/abc", 0), "/d/abc.hex");
    EXPECT_EQ(SaveTargetPath("/d/abc", 1), "/d/abc");
    EXPECT_EQ(SaveTargetPath("/d/abc.txt", 0), "/d/abc.txt");
    EXPECT_EQ(SaveTargetPath("/d/abc.txt", 1), "/d/abc.txt");
    // The dot in "d.x" belongs to the folder, so the name still counts as having no extension and
    // gets ".hex".
    EXPECT_EQ(SaveTargetPath("/d.x/abc", 0), "/d.x/abc.hex");
}

} // namespace
} // namespace kalvo
