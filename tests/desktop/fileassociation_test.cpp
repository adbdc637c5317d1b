// Registering and removing the HEX file type in scratch XDG directories.
#include "desktop/core/fileassociation.h"
#include "prefstestutil.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOurDefault = "text/x-ihex=kalvo-hex.desktop;\n";

// Every entry below a directory: its kind and, for files, its exact bytes.
std::map<std::string, std::string> treeOf(const std::string& root) {
    // Keys are paths relative to root, and std::map keeps them sorted, so two snapshots of the
    // same scratch directory compare entry by entry whatever order the iterator visited them in.
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(entry.path(), root).string();
        // The symlink check comes first because is_directory follows links, so a link to a folder
        // would otherwise be recorded as "dir" and not by its target.
        if (entry.is_symlink())
            tree[rel] = "link " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            tree[rel] = "dir";
        else
            tree[rel] = "file " + test::readBytes(entry.path().string());
    }
    return tree;
}

bool haveProgram(const char* name) {
    // Relies on the shell's command -v with the test process's PATH and discards its output; exit
    // status 0 means the program was found, and tests run their tool-dependent checks only then.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `body` in a child process under uid/gid 65534, where root's folders are read-only.
bool asNobody(const std::function<bool()>& body) {
    // Forking confines the privilege drop to the child, so the parent test process keeps its own
    // uid for the rest of the suite.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // setgid has to run before setuid, because once the uid is no longer root the gid can no
        // longer be changed. Exit code 2 is kept for a failed drop so the parent can tell it apart
        // from body returning false, which exits with 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Fails the test when the child crashed or could not drop privileges, so that case is not
    // mistaken for body returning false as expected.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop privileges";
    // True only when body returned true in the child; anything body did reaches the parent only
    // through the filesystem.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets a fresh scratch directory with empty data and config homes, plus a target
// pointing the registration at them.
class FileAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        fs::permissions(scratch.path(), fs::perms(0755)); // lets the unprivileged child in
        // Both homes exist but start empty, so registration has to create applications, mime and
        // mimeapps.list itself, and fs::is_empty can be asked about them.
        fs::create_directory(data);
        fs::create_directory(config);
    }

    // associate and remove pass the same extension and description, so remove undoes exactly what
    // associate wrote.
    bool associate() { return AssociateExtension("HEX", "Orvane For PIC", target); }
    bool remove() { return RemoveAssociation("HEX", "Orvane For PIC", target); }
    std::string desktopEntry() const { return test::readBytes(desktopFile); }
    std::string mimeapps() const { return test::readBytes(config + "/mimeapps.list"); }

    // Members are initialized in declaration order, so scratch must come before the paths built
    // from it and target must come after data and config.
    test::ScratchDir scratch;
    std::string data = scratch.file("data");
    std::string config = scratch.file("config");
    std::string desktopFile = data + "/applications/kalvo-hex.desktop";
    AssociationTarget target{"/opt/kalvo/bin/kalvo", data, config};
};

TEST_F(FileAssociation, RegistrationWritesEntryPackageAndDefault) {
    ASSERT_TRUE(associate());

    const std::string entry = desktopEntry();
    // The newline on each side makes the search match a whole line, so a longer Exec or MimeType
    // value containing this text would not pass.
    EXPECT_NE(entry.find("\nExec=\"/opt/kalvo/bin/kalvo\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=text/x-ihex;\n"), std::string::npos) << entry;
    const std::string package = test::readBytes(data + "/mime/packages/kalvo-hex.xml");
    EXPECT_NE(package.find("<mime-type type=\"text/x-ihex\">"), std::string::npos) << package;
    EXPECT_NE(package.find("<comment>Orvane For PIC</comment>"), std::string::npos) << package;
    EXPECT_NE(package.find("<glob pattern=\"*.hex\"/>"), std::string::npos) << package;
    // With no mimeapps.list beforehand, the file is created with only the group header and our
    // key.
    EXPECT_EQ(mimeapps(), std::string("[Default Applications]\n") + kOurDefault);

    // The database checks run only when the tool is installed, since without it no database can be
    // rebuilt.
    if (haveProgram("update-mime-database")) {
        // The user database was rebuilt and now maps *.hex to the type.
        EXPECT_TRUE(fs::exists(data + "/mime/text/x-ihex.xml"));
        EXPECT_NE(test::readBytes(data + "/mime/globs2").find("text/x-ihex:*.hex"),
                  std::string::npos);
    }
    if (haveProgram("desktop-file-validate")) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + desktopFile + "'").c_str()), 0);
    }
}

// One mimeapps.list case: the file before registering, and the exact bytes expected after
// associate.
struct MimeappsCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no mimeapps.list at all
    std::string registered;
};

class MimeappsEdits : public FileAssociation, public ::testing::WithParamInterface<MimeappsCase> {};

TEST_P(MimeappsEdits, RegistrationChangesOnlyTheKeyAndRemovalRestoresEverything) {
    const MimeappsCase& c = GetParam();
    // An unrelated file in the data home checks that removal deletes only what registration added.
    test::writeBytes(data + "/unrelated.txt", "kept");
    if (c.before)
        test::writeBytes(config + "/mimeapps.list", *c.before);
    // The snapshot is taken after the setup writes. For NoFile, removal must therefore delete
    // mimeapps.list again; for every other case it must restore the old bytes exactly.
    const auto before = treeOf(scratch.path());

    ASSERT_TRUE(associate());
    EXPECT_EQ(mimeapps(), c.registered);

    ASSERT_TRUE(remove());
    EXPECT_EQ(treeOf(scratch.path()), before);
}

// The cases show how the key is placed. With no group, a new group is appended, after a newline is
// added to an unterminated last line. With the group present, our key goes right after the header,
// ahead of existing keys, keeping their CRLF and blank lines. A commented line does not count as
// the key. A spaced key "  text/x-ihex = ..." is recognized, and its line is rewritten without the
// spaces but keeps its \r\n.
const MimeappsCase kMimeappsCases[] = {
    {"NoFile", std::nullopt, std::string("[Default Applications]\n") + kOurDefault},
    {"EmptyFile", "", std::string("[Default Applications]\n") + kOurDefault},
    {"OtherGroupsOnly", "[Added Associations]\ntext/plain=gedit.desktop;\n",
     std::string("[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n") +
         kOurDefault},
    {"LastLineUnterminated", "[Added Associations]\ntext/plain=gedit.desktop;",
     std::string("[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n") +
         kOurDefault},
    {"GroupHeaderLastAndUnterminated", "[Added Associations]\n[Default Applications]",
     std::string("[Added Associations]\n[Default Applications]\n") + kOurDefault},
    {"GroupWithOtherKeys",
     "# keep me\n[Default Applications]\ntext/plain=gedit.desktop;\r\n\n"
     "[Removed Associations]\ntext/x-ihex=foo.desktop;\n",
     std::string("# keep me\n[Default Applications]\n") + kOurDefault +
         "text/plain=gedit.desktop;\r\n\n[Removed Associations]\ntext/x-ihex=foo.desktop;\n"},
    {"CommentedOutKey", "[Default Applications]\n#text/x-ihex=old.desktop;\n",
     std::string("[Default Applications]\n") + kOurDefault + "#text/x-ihex=old.desktop;\n"},
    {"PreviousDefaultOfAnotherProgram",
     "[Default Applications]\ntext/plain=a.desktop\n  text/x-ihex = other.desktop;b\\s.desktop\r\n"
     "image/png=b.desktop",
     "[Default Applications]\ntext/plain=a.desktop\ntext/x-ihex=kalvo-hex.desktop;\r\n"
     "image/png=b.desktop"},
};

// The empty prefix and the name lambda make each case's name the test suffix, so names must be
// unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(, MimeappsEdits, ::testing::ValuesIn(kMimeappsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks that removal puts an existing user database back as it was: regenerated files included,
// not just our package deleted.
TEST_F(FileAssociation, ExistingUserDatabaseAndEntriesComeBackAsTheyWere) {
    if (!haveProgram("update-mime-database"))
        GTEST_SKIP() << "update-mime-database is not installed";
    fs::create_directories(data + "/mime/packages");
    fs::create_directories(data + "/applications");
    test::writeBytes(data + "/mime/packages/other.xml",
                     "<?xml version=\"1.0\"?>\n<mime-info "
                     "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"application/x-other\"><glob pattern=\"*.oth\"/>"
                     "</mime-type>\n</mime-info>\n");
    // The database is built from other.xml alone before the snapshot, so the generated files count
    // as pre-existing state that removal has to reproduce.
    ASSERT_EQ(std::system(("update-mime-database '" + data + "/mime' 2>/dev/null").c_str()), 0);
    test::writeBytes(data + "/applications/other.desktop",
                     "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n");
    const auto before = treeOf(scratch.path());

    ASSERT_TRUE(associate());
    EXPECT_TRUE(fs::exists(data + "/mime/text/x-ihex.xml"));
    ASSERT_TRUE(remove());
    EXPECT_FALSE(fs::exists(data + "/mime/text/x-ihex.xml"));
    EXPECT_EQ(treeOf(scratch.path()), before);
}

// The registration made the MIME folders; another program put its package there since. Removal
// takes only what is ours and keeps the folders that now hold someone else's files.
TEST_F(FileAssociation, RemovalKeepsAnotherProgramsPackageInFoldersItCreated) {
    ASSERT_TRUE(associate());
    // Stops the test unless the desktop entry contains mime;packages;, which the rest of the test
    // treats as the mark that this registration created those folders.
    ASSERT_NE(desktopEntry().find("mime;packages;"), std::string::npos) << desktopEntry();
    const std::string other = data + "/mime/packages/other.xml";
    const std::string package =
        "<?xml version=\"1.0\"?>\n<mime-info "
        "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-other\"><glob pattern=\"*.oth\"/>"
        "</mime-type>\n</mime-info>\n";
    test::writeBytes(other, package);

    ASSERT_TRUE(remove());
    // A byte-for-byte comparison shows removal neither deleted nor rewrote the other program's
    // package.
    EXPECT_EQ(test::readBytes(other), package);
    EXPECT_FALSE(fs::exists(data + "/mime/packages/kalvo-hex.xml"));
    EXPECT_FALSE(fs::exists(desktopFile));
    if (haveProgram("update-mime-database")) {
        // The database was rebuilt from what is left: the other type stays, ours is gone.
        EXPECT_TRUE(fs::exists(data + "/mime/application/x-other.xml"));
        EXPECT_FALSE(fs::exists(data + "/mime/text/x-ihex.xml"));
        EXPECT_EQ(test::readBytes(data + "/mime/globs2").find("text/x-ihex"), std::string::npos);
    }
}

// The default that existed before the first registration, other.desktop, is what removal must
// restore; the second associate must not record our own default as the previous one.
TEST_F(FileAssociation, RegisteringTwiceKeepsTheFirstRecord) {
    const std::string original = "[Default Applications]\ntext/x-ihex=other.desktop;\n";
    test::writeBytes(config + "/mimeapps.list", original);
    const auto before = treeOf(scratch.path());

    ASSERT_TRUE(associate());
    target.executable = "/usr/bin/kalvo"; // moved program: the entry follows it
    ASSERT_TRUE(associate());
    EXPECT_NE(desktopEntry().find("\nExec=\"/usr/bin/kalvo\" %f\n"), std::string::npos);
    ASSERT_TRUE(remove());
    EXPECT_EQ(treeOf(scratch.path()), before);
}

// Once another program has changed the default, removal must not put back the old value over
// newer.desktop.
TEST_F(FileAssociation, DefaultSetByAnotherProgramSinceIsLeftAlone) {
    ASSERT_TRUE(associate());
    const std::string newer = "[Default Applications]\ntext/x-ihex=newer.desktop;\n";
    test::writeBytes(config + "/mimeapps.list", newer);

    ASSERT_TRUE(remove());
    EXPECT_EQ(mimeapps(), newer);
    EXPECT_FALSE(fs::exists(desktopFile));
    // The whole mime folder goes, because registration created it and after removal it holds
    // nothing of anyone else's.
    EXPECT_FALSE(fs::exists(data + "/mime"));
}

TEST_F(FileAssociation, RemovingWhatWasNeverRegisteredChangesNothing) {
    // The key has no trailing semicolon and is not ours. remove still reports success and must
    // leave the file untouched.
    test::writeBytes(config + "/mimeapps.list", "[Default Applications]\ntext/x-ihex=a.desktop\n");
    const auto before = treeOf(scratch.path());
    EXPECT_TRUE(remove());
    EXPECT_EQ(treeOf(scratch.path()), before);
}

// Only HEX is known. The refusal comes before any write, so both homes stay empty.
TEST_F(FileAssociation, UnknownExtensionIsRefused) {
    EXPECT_FALSE(AssociateExtension("TXT", "Text", target));
    EXPECT_FALSE(RemoveAssociation("TXT", "Text", target));
    EXPECT_TRUE(fs::is_empty(data));
    EXPECT_TRUE(fs::is_empty(config));
}

struct ExecCase {
    const char* name;
    const char* executable;
    const char* execLine;
};

class ExecQuoting : public FileAssociation, public ::testing::WithParamInterface<ExecCase> {};

// The Exec value is first quoted for the command line, then escaped as a string value.
TEST_P(ExecQuoting, ProgramPathIsQuotedPerDesktopEntryRules) {
    target.executable = GetParam().executable;
    ASSERT_TRUE(associate());
    EXPECT_NE(desktopEntry().find(std::string("\n") + GetParam().execLine + "\n"),
              std::string::npos)
        << desktopEntry();
    if (haveProgram("desktop-file-validate")) {
        EXPECT_EQ(std::system(("desktop-file-validate '" + desktopFile + "'").c_str()), 0);
    }
}

// ShellCharacters traced: quoting for the command line puts a backslash before ", $, ` and \,
// giving a\"b\$c\`d\\e. Escaping as a string value then doubles every backslash, giving
// a\\"b\\$c\\`d\\\\e. Percent: % becomes %% so it is not read as a field code. Blanks: the quotes
// alone keep the space.
const ExecCase kExecCases[] = {
    {"Plain", "/usr/bin/kalvo", R"(Exec="/usr/bin/kalvo" %f)"},
    {"Blanks", "/home/u/My Tools/kalvo", R"(Exec="/home/u/My Tools/kalvo" %f)"},
    {"ShellCharacters", R"(/opt/a"b$c`d\e/kalvo)", R"(Exec="/opt/a\\"b\\$c\\`d\\\\e/kalvo" %f)"},
    {"Percent", "/opt/100%/kalvo", R"(Exec="/opt/100%%/kalvo" %f)"},
};

INSTANTIATE_TEST_SUITE_P(, ExecQuoting, ::testing::ValuesIn(kExecCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileAssociation, UnusableTargetIsRefusedWithoutWriting) {
    // A configuration home below a regular file can never be made.
    test::writeBytes(scratch.file("plainfile"), "x");
    // Creating directories below a regular file fails, so the target is refused, and nothing may
    // have been written before that was noticed.
    target.configHome = scratch.file("plainfile") + "/config";
    const auto before = treeOf(scratch.path());
    EXPECT_FALSE(associate());
    EXPECT_EQ(treeOf(scratch.path()), before);

    // Both of these executables are refused; the final snapshot compare shows they wrote nothing
    // either.
    target = {"/opt/kalvo\n/kalvo", data, config}; // no Exec line can carry a line break
    EXPECT_FALSE(associate());
    target = {"relative/kalvo", data, config};
    EXPECT_FALSE(associate());
    EXPECT_EQ(treeOf(scratch.path()), before);
}

TEST_F(FileAssociation, FailureHalfWayTakesBackWhatWasWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the data folder to another user";
    // The data folder is writable for the child, mimeapps.list's folder is not: the package and
    // the entry get written before the last step fails and must go again.
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    // A pre-existing mimeapps.list puts the file into the snapshot, so the rollback must leave its
    // bytes unchanged.
    test::writeBytes(config + "/mimeapps.list", "[Added Associations]\n");
    const auto before = treeOf(scratch.path());

    EXPECT_FALSE(asNobody([&] { return associate(); }));
    EXPECT_EQ(treeOf(scratch.path()), before);
}

TEST_F(FileAssociation, RemovalInReadOnlyFoldersFailsAndKeepsTheRegistration) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the removal as another user";
    // Registration runs as the test's own root user, so every file and folder it makes belongs to
    // root.
    ASSERT_TRUE(associate());
    const auto registered = treeOf(scratch.path());

    // As uid 65534 the child cannot delete inside root's folders. remove must report failure and
    // leave the whole registration in place.
    EXPECT_FALSE(asNobody([&] { return remove(); }));
    EXPECT_EQ(treeOf(scratch.path()), registered);
}

struct EnvCase {
    const char* name;
    const char* xdgData; // nullptr: unset
    const char* xdgConfig;
    const char* dataHome; // relative to HOME when not absolute
    const char* configHome;
};

class DefaultTarget : public ::testing::TestWithParam<EnvCase> {
protected:
    void SetUp() override {
        // The three variables are saved here and put back in TearDown, because setenv changes the
        // process environment and would leak into later tests.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_P(DefaultTarget, FollowsTheBaseDirectorySpec) {
    const EnvCase& c = GetParam();
    ::setenv("HOME", "/home/tester", 1);
    c.xdgData ? ::setenv("XDG_DATA_HOME", c.xdgData, 1) : ::unsetenv("XDG_DATA_HOME");
    // In RelativeIsIgnored, a relative XDG_DATA_HOME and an empty XDG_CONFIG_HOME both fall back
    // to the HOME-based defaults.
    c.xdgConfig ? ::setenv("XDG_CONFIG_HOME", c.xdgConfig, 1) : ::unsetenv("XDG_CONFIG_HOME");

    const AssociationTarget target = DefaultAssociationTarget();
    EXPECT_EQ(target.dataHome, c.dataHome);
    EXPECT_EQ(target.configHome, c.configHome);
    // The default executable must equal the resolved path of the running test binary, read through
    // /proc/self/exe.
    EXPECT_EQ(target.executable, fs::read_symlink("/proc/self/exe").string());
}

INSTANTIATE_TEST_SUITE_P(
    , DefaultTarget,
    ::testing::Values(EnvCase{"Unset", nullptr, nullptr, "/home/tester/.local/share",
                              "/home/tester/.config"},
                      EnvCase{"Absolute", "/x/data", "/x/config", "/x/data", "/x/config"},
                      EnvCase{"RelativeIsIgnored", "x/data", "", "/home/tester/.local/share",
                              "/home/tester/.config"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kalvo
