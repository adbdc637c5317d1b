// The INI document: splitting and normalising text, key lookup and insertion, and file handling.
#include "prefs/inidocument.h"
#include "prefstestutil.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

// A raw text and its expected rendering, with the name used as the test suffix.
struct NormaliseCase {
    const char* name;
    std::string in;
    std::string out;
};

class NormaliseText : public ::testing::TestWithParam<NormaliseCase> {};

// Renders in Ansi, so no byte-order mark is added and only the line rules are compared.
TEST_P(NormaliseText, RewritesLinesInTheirNormalForm) {
    const NormaliseCase& c = GetParam();
    EXPECT_EQ(IniDocument::renderText(IniDocument::parseText(c.in), IniDocument::Encoding::Ansi),
              c.out);
}

// Any run of CR and LF ends a line, blank lines vanish and each line ends in CRLF. Indentation
// goes. A comment loses at most one blank after ';' and gets one. A group ends at its first ']' or
// gains one. Blanks around the first '=' become " = " while trailing value blanks stay, and a line
// without '=' becomes a key with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Lines, NormaliseText,
    ::testing::Values(
        NormaliseCase{"AnyRunOfCrLfEndsALine", "a=1\r\r\n\nb=2\rc=3",
                      "a = 1\r\nb = 2\r\nc = 3\r\n"},
        NormaliseCase{"IndentAndBlankOnlyLinesGo", "  \t[G]\n \t \n\tk = v\n", "[G]\r\nk = v\r\n"},
        NormaliseCase{"CommentLosesOneBlankAndGetsOne", ";a\n; b\n;  c\n;\n",
                      "; a\r\n; b\r\n;  c\r\n; \r\n"},
        NormaliseCase{"GroupCutAfterBracket", "[Pref_Edit] junk ]\n[open\n",
                      "[Pref_Edit]\r\n[open]\r\n"},
        NormaliseCase{"KeyBlanksAroundEqualsNormalised", "Font Name\t =\t Courier New  \n",
                      "Font Name = Courier New  \r\n"},
        NormaliseCase{"FirstEqualsSplitsNameAndValue", "k==a=b\n", "k = =a=b\r\n"},
        NormaliseCase{"LineWithoutEqualsIsKeyWithEmptyValue", "just text  \n", "just text = \r\n"},
        NormaliseCase{"NothingGivesNothing", "\r\n\r\n  \n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecimalCase {
    const char* name;
    std::string text;
    std::int32_t value;
};

class DecimalRule : public ::testing::TestWithParam<DecimalCase> {};

// parseDecimal skips leading blanks and takes one optional sign that must be followed at once by
// digits. It reads digits up to the first non-digit and gives 0 when there are none.
TEST_P(DecimalRule, ReadsLeadingDecimalNumber) {
    EXPECT_EQ(IniDocument::parseDecimal(GetParam().text), GetParam().value);
}

// Values keep their low 32 bits. For example, 4294967295 is 2^32 - 1 and reads as -1, and
// 4294967297 is 2^32 + 1 and reads as 1.
INSTANTIATE_TEST_SUITE_P(
    Values, DecimalRule,
    ::testing::Values(DecimalCase{"Plain", "259", 259}, DecimalCase{"Negative", "-1", -1},
                      DecimalCase{"Plus", "+7", 7}, DecimalCase{"LeadingBlanks", " \t 42", 42},
                      DecimalCase{"StopsAtNonDigit", "12px 5", 12},
                      DecimalCase{"TrailingBlanks", "10   ", 10}, DecimalCase{"NoDigits", "abc", 0},
                      DecimalCase{"SignOnly", "-", 0}, DecimalCase{"Empty", "", 0},
                      DecimalCase{"BlankBeforeDigitsAfterSign", "- 5", 0},
                      DecimalCase{"MostNegative", "-2147483648", INT32_MIN},
                      DecimalCase{"ColourAboveSignedRange", "4294967295", -1},
                      DecimalCase{"OverlongKeepsLow32Bits", "4294967297", 1}),
    [](const auto& info) { return std::string(info.param.name); });

class IniFile : public ::testing::Test {
protected:
    ScratchDir dir;
    // path is declared after dir, so dir is already built when dir.file runs in this initialiser.
    std::string path = dir.file("test.ini");

    // Opens text as a file, runs edit on the document, closes it and returns the new file text.
    template <typename Edit> std::string rewrite(const std::string& text, Edit edit) {
        writeBytes(path, text);
        IniDocument ini;
        EXPECT_TRUE(ini.openIni(path));
        edit(ini);
        // The file is written, if at all, when the document closes, so its bytes are read only
        // after this call.
        ini.closeIni();
        return readBytes(path);
    }
};

TEST_F(IniFile, LookupIsPerSectionCaseBlindAndFirstMatchWins) {
    // The top section holds only keys before the first group. [A] and [a] are separate groups
    // whose names match case-blind.
    writeBytes(path, "top = 1\n[A]\nk = 2\nK = 3\n[b]\nk = 4\n[a]\nk = 5\n");
    IniDocument ini;
    ASSERT_TRUE(ini.openIni(path));
    EXPECT_TRUE(ini.selectGroup(""));
    EXPECT_EQ(ini.readInt("TOP", -9), 1);
    EXPECT_EQ(ini.readInt("k", -9), -9); // keys of groups are not part of the top section
    EXPECT_TRUE(ini.selectGroup("a"));
    // [A] comes before [a] and k = 2 comes before K = 3, so the first matching group and the first
    // matching key win.
    EXPECT_EQ(ini.readInt("k", -9), 2);
    EXPECT_TRUE(ini.selectGroup("B"));
    EXPECT_EQ(ini.readInt("K", -9), 4);
    // After a failed selection no section is chosen, so even a key of the top section reads as its
    // default.
    EXPECT_FALSE(ini.selectGroup("missing"));
    EXPECT_EQ(ini.readInt("top", -9), -9);
    EXPECT_EQ(ini.readString("top", "dflt"), "dflt");
}

TEST_F(IniFile, WritesKeepPlacesAndAppendMissingKeysAndGroups) {
    const std::string out =
        rewrite("top = 1\n[A]\nk = 2\n; note\n[B]\nx = 1\n", [](IniDocument& ini) {
            ini.selectGroup("a");
            ini.writeInt("K", 7);   // found: keeps its place, takes the new spelling
            ini.writeInt("new", 8); // missing: after the section's last node, comment included
            ini.selectGroup("");
            ini.writeString("top2", "t"); // before the first group
            ini.selectGroup("C");
            ini.writeInt("c", 1); // pending group goes to the very end
            ini.writeInt("d", 2);
        });
    // The whole file comes back in normal form with CRLF endings. The missing group C is added
    // once and holds both keys.
    EXPECT_EQ(out, "top = 1\r\ntop2 = t\r\n[A]\r\nK = 7\r\n; note\r\nnew = 8\r\n[B]\r\nx = 1\r\n"
                   "[C]\r\nc = 1\r\nd = 2\r\n");
}

TEST_F(IniFile, DuplicateGroupsAndKeysAreKeptAndOnlyTheFirstChanges) {
    const std::string out = rewrite("[G]\nk = 1\nk = 2\n[g]\nk = 3\n", [](IniDocument& ini) {
        ini.selectGroup("G");
        ini.writeInt("k", 9);
    });
    // Only the first k of the first matching group changes. The duplicate key and the group [g]
    // stay as they were.
    EXPECT_EQ(out, "[G]\r\nk = 9\r\nk = 2\r\n[g]\r\nk = 3\r\n");
}

TEST_F(IniFile, ValueWithLineBreakCannotInjectLines) {
    const std::string out = rewrite("[RecentFiles]\nFile1 = /a.hex\n", [](IniDocument& ini) {
        ini.selectGroup("RecentFiles");
        ini.writeString("File1", "/x\r\n[Window]\r\nX = 5");
    });
    // A value holding CR or LF is written as empty rather than cut at the break, so no [Window]
    // line can appear.
    EXPECT_EQ(out, "[RecentFiles]\r\nFile1 = \r\n");
}

TEST_F(IniFile, UnchangedDocumentLeavesFileByteForByte) {
    const std::string text = "  [A]\n\n k=1  \n";
    // A read does not mark the document changed, so closing leaves the file's own spacing and LF
    // endings alone.
    EXPECT_EQ(rewrite(text, [](IniDocument& ini) { ini.readInt("k", 0); }), text);
}

TEST_F(IniFile, Utf8DocumentStoresEachByteAsOneCharacter) {
    const std::string bom = "\xEF\xBB\xBF";
    // "é" as a byte of the program's text is U+00E9 in the file; a path's UTF-8 bytes are
    // stored one character per byte and come back unchanged.
    const std::string path2 = "/home/u/\xD0\xBF.hex";
    const std::string out = rewrite(bom + "[A]\r\nk = old\r\n", [&](IniDocument& ini) {
        EXPECT_EQ(ini.encoding(), IniDocument::Encoding::Utf8);
        ini.selectGroup("A");
        ini.writeString("k", "caf\xE9");
        ini.writeString("p", path2);
    });
    // The BOM gets a line of its own. Each program byte is one character written as UTF-8, so 0xE9
    // becomes C3 A9 and the path bytes D0 and BF become C3 90 and C2 BF.
    EXPECT_EQ(out, bom + "\r\n[A]\r\nk = caf\xC3\xA9\r\np = /home/u/\xC3\x90\xC2\xBF.hex\r\n");

    IniDocument ini;
    ASSERT_TRUE(ini.openIni(path));
    ini.selectGroup("A");
    // Reading turns each character back into one byte, which gives the program's bytes unchanged.
    EXPECT_EQ(ini.readString("k", "?"), "caf\xE9");
    EXPECT_EQ(ini.readString("p", "?"), path2);
}

TEST_F(IniFile, Utf8ValueBeyondOneByteOrBrokenReadsEmpty) {
    writeBytes(path, "\xEF\xBB\xBF[A]\nbig = \xD0\xBF\nbroken = a\xC3\nok = x\n");
    IniDocument ini;
    ASSERT_TRUE(ini.openIni(path));
    ini.selectGroup("A");
    // A value with a character beyond one byte, or with a sequence cut short, reads as empty
    // rather than as the default. Other keys still read normally.
    EXPECT_EQ(ini.readString("big", "?"), "");
    EXPECT_EQ(ini.readString("broken", "?"), "");
    EXPECT_EQ(ini.readString("ok", "?"), "x");
}

TEST_F(IniFile, AnsiDocumentKeepsBytesAsTheyAre) {
    const std::string value = "/home/u/\xD0\xBF\xE9.hex";
    const std::string out = rewrite("[A]\n", [&](IniDocument& ini) {
        EXPECT_EQ(ini.encoding(), IniDocument::Encoding::Ansi);
        ini.selectGroup("A");
        ini.writeString("p", value);
    });
    // With no BOM the document is Ansi, and every byte of the value is written exactly as given.
    EXPECT_EQ(out, "[A]\r\np = " + value + "\r\n");
}

TEST_F(IniFile, AnsiDocumentWhoseFirstKeyStartsWithTheBomBytesStaysAnsi) {
    // Leading blanks hide the bytes from the encoding test; the written key line loses them.
    const std::string key = "\xEF\xBB\xBFkey";
    // After this rewrite the key line has lost its blanks, so the file now begins with the three
    // BOM bytes.
    const std::string first = rewrite("  " + key + " = \xE9\n", [](IniDocument& ini) {
        EXPECT_EQ(ini.encoding(), IniDocument::Encoding::Ansi);
        ini.writeString("p", "\xE9");
    });
    // The second pass still expects Ansi. It reads both values as the raw byte 0xE9 and writes the
    // same value again.
    const std::string second = rewrite(first, [&](IniDocument& ini) {
        EXPECT_EQ(ini.encoding(), IniDocument::Encoding::Ansi);
        EXPECT_EQ(ini.readString(key, ""), "\xE9");
        EXPECT_EQ(ini.readString("p", ""), "\xE9");
        ini.writeString("p", "\xE9");
    });
    // Writing a value the file already holds must give back the same file, byte for byte.
    EXPECT_EQ(second, first);
}

TEST_F(IniFile, NoPathMeansNoReadsAndNoWrites) {
    IniDocument ini;
    // An empty path fails to open, and later writes are dropped. The document stays clean and
    // reads give their defaults.
    EXPECT_FALSE(ini.openIni(""));
    ini.writeInt("k", 1);
    EXPECT_FALSE(ini.isDirty());
    EXPECT_EQ(ini.readInt("k", 3), 3);
}

TEST_F(IniFile, FailedOpenRemembersPathAndCloseCreatesTheFile) {
    IniDocument ini;
    // Opening a missing file fails but keeps the path, so the write and close create the file
    // holding just the new group.
    EXPECT_FALSE(ini.openIni(path));
    ini.selectGroup("A");
    ini.writeInt("k", 1);
    ini.closeIni();
    EXPECT_EQ(readBytes(path), "[A]\r\nk = 1\r\n");
}

TEST_F(IniFile, CreateEmptiesAnExistingFile) {
    writeBytes(path, "[A]\nk = 1\n");
    IniDocument ini;
    // createIni starts an empty document, so the key already in the file is not seen.
    ASSERT_TRUE(ini.createIni(path));
    EXPECT_EQ(ini.readInt("k", 5), 5);
    ini.closeIni();
    EXPECT_TRUE(std::filesystem::exists(path));
    // Closing a created document with nothing written still leaves the file there, with zero
    // bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(IniFile, ReadOnlyFileIsReadAndNeverWritten) {
    const std::string text = "[A]\nk = 4\n";
    writeBytes(path, text);
    ::chmod(path.c_str(), 0444);
    IniDocument ini;
    ASSERT_TRUE(ini.openIni(path));
    ini.selectGroup("A");
    EXPECT_EQ(ini.readInt("k", 0), 4);
    // The write is taken in memory, but closing must not write a read-only file, and createIni
    // must refuse it rather than empty it.
    ini.writeInt("k", 5);
    ini.closeIni();
    EXPECT_EQ(readBytes(path), text);
    EXPECT_FALSE(IniDocument().createIni(path));
    EXPECT_EQ(readBytes(path), text);
}

TEST_F(IniFile, NonRegularFilesAreNotOpened) {
    // A FIFO would block a plain read forever; a directory cannot be read as text.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    IniDocument ini;
    // Open and create both fail on the FIFO. For the directory, a write and close after the failed
    // open leave the directory in place.
    EXPECT_FALSE(ini.openIni(path));
    EXPECT_FALSE(ini.createIni(path));
    const std::string sub = dir.file("sub.ini");
    std::filesystem::create_directory(sub);
    EXPECT_FALSE(ini.openIni(sub));
    ini.writeInt("k", 1);
    ini.closeIni();
    EXPECT_TRUE(std::filesystem::is_directory(sub));
}

TEST_F(IniFile, RewriteReplacesTheFileInsteadOfWritingIntoIt) {
    const std::string old = "[A]\nk = 1\n";
    writeBytes(path, old);
    ::chmod(path.c_str(), 0640);
    // This descriptor holds the file as it is now, so the test can later see whether those very
    // bytes changed.
    const int oldFd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(oldFd, 0);

    const std::string out = rewrite(old, [](IniDocument& ini) {
        ini.selectGroup("A");
        ini.writeInt("k", 2);
    });
    EXPECT_EQ(out, "[A]\r\nk = 2\r\n");

    // The old file was never touched: a crash during the write would have left it whole.
    char buf[64] = {};
    // Reads from offset 0 through the old descriptor, which still refers to the file that was in
    // place before the rewrite.
    const ssize_t n = ::pread(oldFd, buf, sizeof buf, 0);
    ::close(oldFd);
    // A failed or empty read gives an empty string, so it fails the comparison instead of building
    // a string from a negative length.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), old);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The replacing file keeps the old permission bits, 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "temporary file left behind";
}

TEST_F(IniFile, FailedWriteLeavesTheOldFileWhole) {
    const std::string old = "[A]\r\nk = 1\r\n";
    writeBytes(path, old);

    // A file-size limit below the new text's size makes its write fail part-way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to 64 bytes, below the 200-byte value. The hard limit stays,
    // so the saved limit can be restored.
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        IniDocument ini;
        ASSERT_TRUE(ini.openIni(path));
        ini.selectGroup("A");
        ini.writeString("k", std::string(200, 'x'));
        ini.closeIni();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and then the handler are put back, so the checks below run with neither in force.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readBytes(path), old);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "temporary file left behind";
}

TEST_F(IniFile, LinkedFileStaysALink) {
    const std::string real = dir.file("real.ini");
    writeBytes(real, "[A]\nk = 1\n");
    std::filesystem::create_symlink(real, path);
    IniDocument ini;
    ASSERT_TRUE(ini.openIni(path));
    ini.selectGroup("A");
    ini.writeInt("k", 2);
    ini.closeIni();
    // Writing through a symbolic link changes the file it points to and leaves the link in place.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readBytes(real), "[A]\r\nk = 2\r\n");
}

} // namespace
} // namespace kalvo
