// Opening, saving and closing documents on real editors, with every question answered by script.
#include "docs/documents.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "files/doctexts.h"
#include "filesizelimit.h"
#include "scriptedprompts.h"
#include "testenv.h"

#include <QTest>
#include <QVBoxLayout>
#include <Qsci/qsciscintillabase.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::ReadBytes;
using test::WriteBytes;
namespace fs = std::filesystem;

// Copies a string_view constant into a std::string so EXPECT_EQ compares contents against
// std::string values.
std::string s(std::string_view v) {
    return std::string(v);
}

// Takes the buffer by its length rather than as a C string, so bytes after a zero byte are kept.
std::string editorBytes(QsciScintillaBase* e) {
    Sci sci(e);
    const auto length = static_cast<size_t>(sci(B::SCI_GETLENGTH));
    const auto* text = reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER));
    return std::string(text, length);
}

// Inserts at the caret with an explicit length, so the text enters the undo history and sets the
// modified flag as typing would.
void typeText(QsciScintillaBase* e, std::string_view text) {
    Sci(e).ptr(B::SCI_ADDTEXT, text.size(), text.data());
}

// Sends a raw message with both parameters defaulting to zero and returns the result as a long.
long send(QsciScintillaBase* e, unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0) {
    return Sci(e)(msg, w, l);
}

// Keeps only the permission bits that std::filesystem defines, so results compare directly with
// perms constants.
fs::perms permsOf(const std::string& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

// On a stat error the current test is marked failed, but the zeroed struct is still returned.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// Uid and gid given to files and taken on, by tests run as root, so that root's own rights are out
// of play.
constexpr uid_t kNobody = 65534;

// As root: acts as uid and gid 65534 without supplementary groups while alive. Only the
// effective ids change, so root comes back afterwards. The test's own directories are opened
// for passing through meanwhile. Does nothing for another user.
class AsNobodyWhenRoot {
public:
    // The order matters. Directories are opened first, while still root. Supplementary groups are
    // dropped and the gid is changed before the uid, since a non-root effective uid could no
    // longer change them. Only the effective uid changes, and real and saved stay 0, which allows
    // the way back. m_active is true only when all three calls succeed, and the && stops at the
    // first failure.
    AsNobodyWhenRoot() : m_root(::geteuid() == 0) {
        if (!m_root)
            return;
        // others_exec lets the unprivileged identity pass through to the scratch directory; each
        // directory's old permissions are saved for the destructor.
        for (const std::string& d : {test::TestRoot(), test::TestRoot() + "/tmp"}) {
            m_dirs.emplace_back(d, fs::status(d).permissions());
            fs::permissions(d, fs::perms::others_exec, fs::perm_options::add);
        }
        // getgroups with a zero size returns the count; the second call fills the vector, which is
        // then cut to the number actually returned.
        m_groups.resize(static_cast<size_t>(::getgroups(0, nullptr)));
        m_groups.resize(
            static_cast<size_t>(::getgroups(static_cast<int>(m_groups.size()), m_groups.data())));
        m_active = ::setgroups(0, nullptr) == 0 && ::setresgid(-1, kNobody, -1) == 0 &&
                   ::setresuid(-1, kNobody, -1) == 0;
    }
    // Restores in reverse: the uid first, since only root may set the gid and the groups back,
    // then the directory permissions. It also runs when the switch only partly succeeded.
    ~AsNobodyWhenRoot() {
        if (!m_root)
            return;
        EXPECT_EQ(::setresuid(-1, 0, -1), 0);
        EXPECT_EQ(::setresgid(-1, 0, -1), 0);
        EXPECT_EQ(::setgroups(m_groups.size(), m_groups.data()), 0);
        for (const auto& [d, perms] : m_dirs)
            fs::permissions(d, perms);
    }
    AsNobodyWhenRoot(const AsNobodyWhenRoot&) = delete;
    AsNobodyWhenRoot& operator=(const AsNobodyWhenRoot&) = delete;

    // False when root could not take the other identity.
    bool ok() const { return !m_root || m_active; }

private:
    // True when the effective uid was 0 at construction; when false nothing was changed and the
    // destructor does nothing.
    bool m_root;
    std::vector<std::pair<std::string, fs::perms>> m_dirs;
    std::vector<gid_t> m_groups;
    bool m_active = false;
};

// Builds a shown window holding a real TabList and a Documents wired to scripted prompts, and
// records status-bar paths and recent files through their callbacks. It starts with one new tab,
// as the program does. TearDown fails any test that left scripted answers unused, so a test cannot
// pass while skipping an expected question.
class DocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        tabs = new TabList(prefs, window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(tabs->widget());
        tabs->onStatusPath = [this](const std::string& p) {
            statusPath = p;
        };
        docs = std::make_unique<Documents>(*tabs, prompts, window.get());
        docs->addRecentFile = [this](const std::string& p) {
            recent.push_back(p);
        };
        window->show();
        // The OpenReuse cases rely on this first tab being new and untouched.
        ASSERT_TRUE(tabs->NewTab(s(doctext::kNewDocumentTitle)));
    }

    void TearDown() override { EXPECT_EQ(prompts.pendingAnswers(), 0u) << "unused answers"; }

    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    QsciScintillaBase* editor(int i) { return tabs->EditorOfTab(i); }

    // Compares all five fields of a message box, so a changed icon, button set or default button
    // is caught as well as its text.
    void expectBox(const MessageRequest& box, std::string_view title, const std::string& text,
                   PromptIcon icon, PromptButtons buttons, PromptAnswer def) {
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.icon, icon);
        EXPECT_EQ(box.buttons, buttons);
        EXPECT_EQ(box.defaultButton, def);
    }
    // The read error is a fixed line with the path on a line of its own.
    void expectReadErrorBox(const MessageRequest& box, const std::string& path) {
        expectBox(box, doctext::kReadTitle, "Не удалось открыть файл\n" + path, PromptIcon::Error,
                  PromptButtons::Ok, PromptAnswer::Ok);
    }
    void expectWriteErrorBox(const MessageRequest& box, const std::string& path) {
        expectBox(box, "Запись файла", "Не удалось сохранить файл!\n" + path, PromptIcon::Error,
                  PromptButtons::Ok, PromptAnswer::Ok);
    }
    void expectSaveQuestion(const MessageRequest& box) {
        expectBox(box, "Kalvo v 1.2  - Сохранение файла",
                  "Данные не были сохранены, сохранить их сейчас?", PromptIcon::Question,
                  PromptButtons::YesNoCancel, PromptAnswer::Yes);
    }
    // A completed save means disk bytes equal the editor's bytes, and the tab carries the path
    // with the file name as its title. The status bar shows the path, the modified flag is clear,
    // and the path is the newest recent file.
    void expectSaved(int index, const std::string& path) {
        EXPECT_EQ(ReadBytes(path), editorBytes(editor(index)));
        EXPECT_EQ(tabs->tab(index).path, path);
        EXPECT_EQ(tabs->tabTitle(index), fs::path(path).filename().string());
        EXPECT_EQ(statusPath, path);
        EXPECT_EQ(send(editor(index), B::SCI_GETMODIFY), 0);
        ASSERT_FALSE(recent.empty());
        EXPECT_EQ(recent.back(), path);
    }

    test::ScratchDir dir;
    Preferences prefs;
    test::ScriptedPrompts prompts;
    std::unique_ptr<QWidget> window;
    TabList* tabs = nullptr;
    std::unique_ptr<Documents> docs;
    // "unset" tells no callback at all apart from an empty path, which closing the last tab
    // reports.
    std::string statusPath = "unset";
    std::vector<std::string> recent;
};

// --- Opening -----------------------------------------------------------------------------------

TEST_F(DocumentsTest, OpenFillsTheNewEmptyTabThenAddsTabs) {
    const std::string a = file("a.hex", ":00000001FF\n");
    const std::string b = file("b.hex", ":0400000012345678E4\n");
    // The first open fills the untouched new tab, so the count stays 1, and the load leaves
    // nothing to undo.
    ASSERT_TRUE(docs->OpenDocument(a));
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabTitle(0), "a.hex");
    EXPECT_EQ(tabs->tab(0).path, a);
    EXPECT_EQ(statusPath, a);
    EXPECT_EQ(editorBytes(editor(0)), ":00000001FF\n");
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 0);
    EXPECT_EQ(send(editor(0), B::SCI_CANUNDO), 0);

    // Later opens add a tab and select it; each successful open appends its path to the recent
    // list, in order.
    ASSERT_TRUE(docs->OpenDocument(b));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabTitle(1), "b.hex");
    EXPECT_EQ(editorBytes(editor(1)), ":0400000012345678E4\n");
    EXPECT_EQ(recent, (std::vector<std::string>{a, b}));
    EXPECT_TRUE(prompts.asked().empty());
}

// typed, then undos Undo steps, describe the first tab before opening; reused says whether the
// file lands in that tab.
struct ReuseCase {
    const char* name;
    const char* typed; // typed into the shown new tab before opening
    int undos;         // then undone this many times
    bool reused;
};

class OpenReuse : public DocumentsTest, public ::testing::WithParamInterface<ReuseCase> {};

TEST_P(OpenReuse, OnlyANewEmptyUntouchedTabIsReused) {
    const ReuseCase& c = GetParam();
    typeText(editor(0), c.typed);
    for (int i = 0; i < c.undos; ++i)
        send(editor(0), B::SCI_UNDO);
    // Only the untouched case checks that the tab really reads as unmodified before the open.
    if (c.undos == 0 && *c.typed == '\0') {
        ASSERT_EQ(send(editor(0), B::SCI_GETMODIFY), 0);
    }
    const std::string a = file("a.hex", ":00000001FF\n");
    ASSERT_TRUE(docs->OpenDocument(a));
    EXPECT_EQ(tabs->count(), c.reused ? 1 : 2);
    // Whether or not the tab is reused, the opened file ends up in the last tab, selected.
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);
    EXPECT_EQ(editorBytes(tabs->CurrentEditor()), ":00000001FF\n");
    if (!c.reused) {
        EXPECT_EQ(tabs->tabTitle(0), s(doctext::kNewDocumentTitle));
        // substr(0, undos ? 0 : 99): "x" undone once leaves an empty editor that is still not
        // reused because it was touched; otherwise all of typed is expected, and 99 is only an
        // upper bound.
        EXPECT_EQ(editorBytes(editor(0)), std::string(c.typed).substr(0, c.undos ? 0 : 99));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenReuse,
                         ::testing::Values(ReuseCase{"Untouched", "", 0, true},
                                           ReuseCase{"HoldsText", "x", 0, false},
                                           ReuseCase{"EditedAndUndoneToEmpty", "x", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentsTest, OpeningAnOpenPathOnlySwitchesToItsTab) {
    const std::string a = file("a.hex", "first\n");
    const std::string b = file("b.hex", "second\n");
    ASSERT_TRUE(docs->OpenDocument(a));
    ASSERT_TRUE(docs->OpenDocument(b));
    WriteBytes(a, "changed on disk\n");
    recent.clear();

    // Matching is by the exact path string: the tab is only shown again, the changed file is not
    // reread, and nothing is added to recent.
    ASSERT_TRUE(docs->OpenDocument(a));
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->CurrentEditor(), editor(0));
    EXPECT_EQ(statusPath, a);
    EXPECT_EQ(editorBytes(editor(0)), "first\n") << "not read again";
    EXPECT_TRUE(recent.empty());

    // Another spelling of the same file is another document.
    const std::string other = dir.path() + "/./a.hex";
    // "/./a.hex" names the same file on disk but differs as a string, so it opens in a third tab.
    ASSERT_TRUE(docs->OpenDocument(other));
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tab(2).path, other);
}

TEST_F(DocumentsTest, AnUnreadablePathShowsTheReadErrorAndLeavesTheTabs) {
    typeText(editor(0), "keep");
    const std::string missing = dir.file("missing.hex");
    const std::string folder = dir.path();
    // The pipe has no writer and /dev/zero no end: reading either would hang the window.
    const std::string fifo = dir.file("pipe.hex");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string endless = "/dev/zero";
    // A hang ends the test program instead of the test run.
    ::alarm(60);
    // The four kinds are a missing path, a directory, a FIFO without a writer and an endless
    // device; alarm(0) after the loop cancels the deadline so later tests are not killed.
    for (const std::string& path : {missing, folder, fifo, endless}) {
        SCOPED_TRACE(path);
        // The record is cleared for each path so messages()[0] is this path's box, and one Ok
        // answers it.
        prompts.clearRecord();
        prompts.answer(PromptAnswer::Ok);
        EXPECT_FALSE(docs->OpenDocument(path));
        ASSERT_EQ(prompts.messages().size(), 1u);
        expectReadErrorBox(prompts.messages()[0], path);
        // A failed open leaves the tab with "keep" exactly as it was.
        EXPECT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabTitle(0), s(doctext::kNewDocumentTitle));
        EXPECT_EQ(editorBytes(editor(0)), "keep");
        EXPECT_TRUE(recent.empty());
    }
    ::alarm(0);
}

// 100000 lines each ending in a line feed make the last line number 100001, six digits. The width
// of "100001" in the line-number style is the lower bound checked, and the margin must also grow
// from its starting width.
TEST_F(DocumentsTest, AnOpenedFileGetsAMarginThatShowsItsLargestLineNumber) {
    ASSERT_EQ(prefs.AutoNum, 1);
    const long narrow = send(editor(0), B::SCI_GETMARGINWIDTHN, 0);
    std::string text;
    for (int line = 0; line < 100000; ++line)
        text += ":00000001FF\n";
    ASSERT_TRUE(docs->OpenDocument(file("long.hex", text)));
    const long digits = send(editor(0), B::SCI_TEXTWIDTH, B::STYLE_LINENUMBER,
                             reinterpret_cast<std::intptr_t>("100001"));
    EXPECT_GT(send(editor(0), B::SCI_GETMARGINWIDTHN, 0), narrow);
    EXPECT_GE(send(editor(0), B::SCI_GETMARGINWIDTHN, 0), digits);
}

// The typed "x" stops reuse, so the empty file opens in a second tab; a zero-length file counts as
// a successful open, not an error.
TEST_F(DocumentsTest, AnEmptyFileOpensAsAnEmptyUnmodifiedDocument) {
    typeText(editor(0), "x");
    const std::string empty = file("empty.hex", "");
    ASSERT_TRUE(docs->OpenDocument(empty));
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(send(editor(1), B::SCI_GETLENGTH), 0);
    EXPECT_EQ(send(editor(1), B::SCI_GETMODIFY), 0);
    EXPECT_EQ(tabs->tab(1).path, empty);
}

// Of 25 chosen files only 20 open: the first fills the new tab and adding stops when the count
// reaches 20. The dialog's title, filters and starting directory are checked too.
TEST_F(DocumentsTest, OpenDialogStopsAddingAtTwentyTabs) {
    std::vector<std::string> chosen;
    for (int i = 0; i < 25; ++i)
        chosen.push_back(file("f" + std::to_string(i) + ".hex", std::to_string(i)));
    // The starting directory is supplied by this callback and passed to the dialog unchanged,
    // trailing slash included.
    docs->openDialogDirectory = [this] {
        return dir.path() + "/";
    };
    prompts.chooseFiles(chosen);
    docs->OpenFileDialog();

    ASSERT_EQ(prompts.fileDialogs().size(), 1u);
    const FileDialogRequest d = prompts.fileDialogs()[0];
    EXPECT_EQ(d.kind, FileDialogKind::OpenFiles);
    EXPECT_EQ(d.title, "Открыть файл");
    ASSERT_EQ(d.filters.size(), 2u);
    EXPECT_EQ(d.filters[0].label, "*.HEX файлы");
    EXPECT_EQ(d.filters[0].pattern, "*.HEX");
    EXPECT_EQ(d.filters[1].label, "Все файлы");
    EXPECT_EQ(d.filters[1].pattern, "*.*");
    EXPECT_EQ(d.selectedFilter, 0);
    EXPECT_EQ(d.directory, dir.path() + "/");

    ASSERT_EQ(tabs->count(), 20);
    EXPECT_EQ(tabs->tab(0).path, chosen[0]) << "the new empty tab was filled";
    EXPECT_EQ(tabs->tab(19).path, chosen[19]);
    EXPECT_EQ(recent.size(), 20u);

    // At the limit the first chosen file is still opened, and only that one.
    prompts.chooseFiles({chosen[20], chosen[21]});
    docs->OpenFileDialog();
    EXPECT_EQ(tabs->count(), 21);
    EXPECT_EQ(tabs->tab(20).path, chosen[20]);
}

// A cancelled dialog is still recorded, so its request can be inspected.
TEST_F(DocumentsTest, CancelledOpenDialogOpensNothing) {
    prompts.cancelDialog();
    docs->OpenFileDialog();
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_TRUE(prompts.fileDialogs()[0].directory.empty()) << "no recent file: no directory";
}

// --- Bytes in, bytes out
// --------------------------------------------------------------------------

TEST_F(DocumentsTest, ZeroAndHighBytesSurviveOpenAndSaveByteForByte) {
    // The fixture must contain a zero byte, or the byte-for-byte check would prove nothing about
    // zeros.
    const std::string original = ReadBytes(KALVO_FIXTURES "/docs/zero_bytes.hex");
    ASSERT_NE(original.find('\0'), std::string::npos);
    const std::string path = file("zero.hex", original);
    ASSERT_TRUE(docs->OpenDocument(path));
    EXPECT_EQ(editorBytes(editor(0)), original);

    // An edit after the first zero byte is saved along with everything before and after it.
    send(editor(0), B::SCI_DOCUMENTEND);
    typeText(editor(0), "tail");
    ASSERT_TRUE(docs->SaveDocument());
    EXPECT_EQ(ReadBytes(path), original + "tail");
    EXPECT_TRUE(prompts.asked().empty());
}

// The event mask is set before the load so the test can see it restored. The old text and its
// history are replaced, CRLF line ends are kept, and the caret is at 0 with nothing to undo.
TEST_F(DocumentsTest, LoadFileIntoEditorReplacesTextAndHistory) {
    typeText(editor(0), "old text");
    send(editor(0), B::SCI_SETMODEVENTMASK, B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT);
    const std::string path = file("crlf.hex", ":00000001FF\r\n\r\n");
    ASSERT_TRUE(docs->LoadFileIntoEditor(editor(0), path));
    EXPECT_EQ(send(editor(0), B::SCI_GETMODEVENTMASK), B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT)
        << "change notifications are back on after the load";
    EXPECT_EQ(editorBytes(editor(0)), ":00000001FF\r\n\r\n") << "line ends untouched";
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 0);
    EXPECT_EQ(send(editor(0), B::SCI_CANUNDO), 0);
    EXPECT_EQ(send(editor(0), B::SCI_GETCURRENTPOS), 0);
}

TEST_F(DocumentsTest, ALargeFileReadInBlocksKeepsItsBytesAndLineEnds) {
    // A CR at the end of the first MiB and its LF after it: the read hands the file over in
    // blocks, and any block size that is a power of two up to a MiB splits the pair there.
    const std::size_t mib = std::size_t{1} << 20;
    std::string text(mib - 1, 'A');
    text += "\r\n:00000001FF\r\n";
    for (int i = 0; text.size() < 3 * mib; ++i)
        text += ":10000000000102030405060708090A0B0C0D0E0F" + std::to_string(i % 10) + "\r\n";
    const std::string path = file("blocks.hex", text);
    ASSERT_TRUE(docs->OpenDocument(path));
    EXPECT_TRUE(editorBytes(editor(0)) == text) << "bytes changed";
    // A reference editor given the whole text at once; if the split CR and LF were counted as two
    // line ends the loaded editor would have one more line. SCI_SETTEXT reads up to a zero byte,
    // and this text has none.
    B whole;
    send(&whole, B::SCI_SETTEXT, 0, reinterpret_cast<std::intptr_t>(text.c_str()));
    EXPECT_EQ(send(editor(0), B::SCI_GETLINECOUNT), send(&whole, B::SCI_GETLINECOUNT));
    EXPECT_EQ(send(editor(0), B::SCI_POSITIONFROMLINE, 1), static_cast<long>(mib + 1));
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 0);
    EXPECT_EQ(send(editor(0), B::SCI_CANUNDO), 0);
}

// --- Saving -------------------------------------------------------------------------------------

struct SaveAsCase {
    const char* name;
    const char* typed;
    int filter;
    const char* written;
};

class SaveNew : public DocumentsTest, public ::testing::WithParamInterface<SaveAsCase> {};

// The tab has no path, so saving opens the save dialog. ".hex" is added only to a name without an
// extension chosen under filter 0: "abc" becomes "abc.hex", while "abc" under filter 1 and
// "abc.txt" under either filter stay as chosen.
TEST_P(SaveNew, AppendsHexOnlyForABareNameUnderTheHexFilter) {
    const SaveAsCase& c = GetParam();
    typeText(editor(0), ":00000001FF\n");
    prompts.chooseFiles({dir.file(c.typed)}, c.filter);
    ASSERT_TRUE(docs->SaveDocument());

    const FileDialogRequest d = prompts.fileDialogs().at(0);
    EXPECT_EQ(d.kind, FileDialogKind::SaveFile);
    EXPECT_EQ(d.title, "Сохранение файла");
    ASSERT_EQ(d.filters.size(), 2u);
    EXPECT_EQ(d.filters[0].label, "HEX файлы");
    EXPECT_EQ(d.filters[0].pattern, "*.hex");
    EXPECT_EQ(d.filters[1].label, "Все файлы");
    EXPECT_EQ(d.filters[1].pattern, "*.*");
    EXPECT_EQ(d.selectedFilter, 0);
    // With no path and no recent file, the dialog gets no starting directory.
    EXPECT_TRUE(d.directory.empty());

    expectSaved(0, dir.file(c.written));
    // The first entry of the scratch directory must be the written file.
    EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), c.written) << "one file";
}

INSTANTIATE_TEST_SUITE_P(Filters, SaveNew,
                         ::testing::Values(SaveAsCase{"BareHex", "abc", 0, "abc.hex"},
                                           SaveAsCase{"BareAll", "abc", 1, "abc"},
                                           SaveAsCase{"TxtHex", "abc.txt", 0, "abc.txt"},
                                           SaveAsCase{"TxtAll", "abc.txt", 1, "abc.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tab with a path saves straight to it; the "*" title set by hand must give way to the file
// name, which expectSaved checks.
TEST_F(DocumentsTest, SaveWithAPathWritesWithoutAsking) {
    const std::string path = file("a.hex", "one\n");
    ASSERT_TRUE(docs->OpenDocument(path));
    typeText(editor(0), "two\n");
    tabs->setTabTitle(0, "a.hex*");
    ASSERT_TRUE(docs->SaveDocument());
    EXPECT_EQ(ReadBytes(path), "two\none\n");
    expectSaved(0, path);
    EXPECT_TRUE(prompts.asked().empty());

    // Undoing past the save point makes the document modified again.
    send(editor(0), B::SCI_UNDO);
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 1);
}

// Script: the dialog picks "abc", which becomes the existing abc.hex; No reopens the dialog, which
// starts in the opened file's directory. The same pick then gets Yes. Both questions are
// identical, with No as their default. The source file keeps its bytes while the tab moves to the
// new path.
TEST_F(DocumentsTest, SaveAsOverAnExistingFileAsksAndNoReopensTheDialog) {
    const std::string existing = file("abc.hex", "old");
    const std::string opened = file("src.hex", "new");
    ASSERT_TRUE(docs->OpenDocument(opened));
    prompts.chooseFiles({dir.file("abc")}, 0)
        .answer(PromptAnswer::No)
        .chooseFiles({dir.file("abc")}, 0)
        .answer(PromptAnswer::Yes);
    ASSERT_TRUE(docs->SaveDocumentAs());

    ASSERT_EQ(prompts.fileDialogs().size(), 2u);
    EXPECT_EQ(prompts.fileDialogs()[0].directory, dir.path() + "/");
    ASSERT_EQ(prompts.messages().size(), 2u);
    for (const auto& q : prompts.messages())
        expectBox(q, "Внимание", "Файл с именем  " + existing + "\nуже существует!\nЗаменить его?",
                  PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No);
    EXPECT_EQ(ReadBytes(existing), "new");
    expectSaved(0, existing);
    EXPECT_EQ(ReadBytes(opened), "new");
}

// A cancelled save-as returns false and leaves the text modified, the tab without a path and its
// title unchanged.
TEST_F(DocumentsTest, CancelledSaveAsChangesNothing) {
    typeText(editor(0), "x");
    prompts.cancelDialog();
    EXPECT_FALSE(docs->SaveDocumentAs());
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 1);
    EXPECT_TRUE(tabs->tab(0).path.empty());
    EXPECT_EQ(tabs->tabTitle(0), s(doctext::kNewDocumentTitle));
}

class ReadOnlyTarget : public DocumentsTest, public ::testing::WithParamInterface<bool> {};

// The file is made r--r----- after opening. Yes writes it and adds only the owner's write bit; No
// leaves bytes and mode alone, keeps the document modified and makes SaveDocument return false.
TEST_P(ReadOnlyTarget, AsksBeforeClearingTheFlag) {
    const bool yes = GetParam();
    const std::string path = file("ro.hex", "old");
    ASSERT_TRUE(docs->OpenDocument(path));
    typeText(editor(0), "new ");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
    prompts.answer(yes ? PromptAnswer::Yes : PromptAnswer::No);

    EXPECT_EQ(docs->SaveDocument(), yes);
    ASSERT_EQ(prompts.messages().size(), 1u);
    expectBox(prompts.messages()[0], "Внимание",
              "Файл с именем  " + path +
                  "\nимеет атрибут \"Только чтение\"!\nПереписать его предварительно сняв атрибут?",
              PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No);
    if (yes) {
        EXPECT_EQ(ReadBytes(path), "new old");
        EXPECT_EQ(permsOf(path),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << "only the owner's write flag is added";
        EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 0);
    } else {
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(permsOf(path), fs::perms::owner_read | fs::perms::group_read);
        EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadOnlyTarget, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Yes" : "No"; });

TEST_F(DocumentsTest, SavingKeepsTheFilesPermissionsAndANewFileGetsTheUsualOnes) {
    const std::string path = file("p.hex", "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(docs->OpenDocument(path));
    typeText(editor(0), "x");
    ASSERT_TRUE(docs->SaveDocument());
    EXPECT_EQ(permsOf(path),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // umask(0) returns the current mask, and the next call puts it back; a new file should get
    // 0666 without the mask's bits.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(tabs->NewTab(s(doctext::kNewDocumentTitle)));
    typeText(editor(1), "fresh");
    prompts.chooseFiles({dir.file("fresh.hex")}, 0);
    ASSERT_TRUE(docs->SaveDocument());
    EXPECT_EQ(static_cast<mode_t>(permsOf(dir.file("fresh.hex"))), 0666 & ~mask);
}

// The saved file is the same file: its owner, group and mode stay, and so do its other names.
struct IdentityCase {
    const char* name;
    bool hardLinked;
};

class SaveKeepsIdentity : public DocumentsTest,
                          public ::testing::WithParamInterface<IdentityCase> {};

// As root the file is given to uid 65534, so a save that made a new file would show root as owner;
// otherwise the owner is the test user. With a hard link, an unchanged inode and the other name's
// new text show the same file was written.
TEST_P(SaveKeepsIdentity, OwnerGroupModeAndLinks) {
    const IdentityCase& c = GetParam();
    const std::string path = file("owned.hex", "old");
    const std::string second = dir.file("second-name.hex");
    if (c.hardLinked) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    const struct stat before = statOf(path);
    ASSERT_TRUE(docs->OpenDocument(path));
    typeText(editor(0), "new ");
    ASSERT_TRUE(docs->SaveDocument());

    const struct stat after = statOf(path);
    EXPECT_EQ(ReadBytes(path), "new old");
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.hardLinked) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ReadBytes(second), "new old") << "the other name sees the new text";
    }
    EXPECT_TRUE(prompts.asked().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, SaveKeepsIdentity,
                         ::testing::Values(IdentityCase{"Single", false},
                                           IdentityCase{"HardLinked", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save writes through the link into the target; the link stays a link and the tab keeps the
// link's path.
TEST_F(DocumentsTest, SavingThroughALinkWritesTheLinkedFileAndKeepsTheLink) {
    const std::string target = file("target.hex", "old");
    const std::string link = dir.file("link.hex");
    fs::create_symlink(target, link);
    ASSERT_TRUE(docs->OpenDocument(link));
    typeText(editor(0), "new ");
    ASSERT_TRUE(docs->SaveDocument());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "new old");
    EXPECT_EQ(tabs->tab(0).path, link);
}

// A write that cannot complete reports, keeps the old file whole and the document modified,
// whether the file would have been replaced or written in place (it has a second name).
class FullPlace : public DocumentsTest, public ::testing::WithParamInterface<bool> {};

// The old file holds 2000 bytes and the new text 8000, past the 4096-byte limit set below, so the
// write fails partway.
TEST_P(FullPlace, AWriteIntoAFullPlaceKeepsTheOldFile) {
    const bool hardLinked = GetParam();
    const std::string old(2000, 'o');
    const std::string path = file("full.hex", old);
    const std::string second = dir.file("second-name.hex");
    if (hardLinked) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    }
    ASSERT_TRUE(docs->OpenDocument(path));
    typeText(editor(0), std::string(6000, 'n'));
    recent.clear();

    // A file size limit makes every write past 4 KiB fail as on a full disk.
    prompts.answer(PromptAnswer::Ok);
    bool saved = true;
    {
        // The limit lasts only for this block, so it is lifted before the checks run.
        test::FileSizeLimit limit(4096);
        saved = docs->SaveDocument();
    }

    EXPECT_FALSE(saved);
    ASSERT_EQ(prompts.messages().size(), 1u);
    expectWriteErrorBox(prompts.messages()[0], path);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 1);
    EXPECT_EQ(tabs->tab(0).path, path);
    EXPECT_TRUE(recent.empty());
    if (hardLinked) {
        EXPECT_EQ(ReadBytes(second), old);
        EXPECT_EQ(statOf(path).st_nlink, 2u);
    }
    // Only the original name, plus the second name when linked, remains in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              hardLinked ? 2 : 1)
        << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, FullPlace, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "HardLinked" : "Single"; });

// Three targets: a path under a regular file, a path through missing directories, and a directory
// itself. Each gets one write error box, and the directory survives.
TEST_F(DocumentsTest, AWriteIntoAnUnwritablePlaceReports) {
    const std::string intoFile = file("plain", "x") + "/child.hex";
    const std::string noDir = dir.file("no/such/dir.hex");
    const std::string folder = dir.path();
    for (const std::string& target : {intoFile, noDir, folder}) {
        SCOPED_TRACE(target);
        prompts.clearRecord();
        prompts.answer(PromptAnswer::Ok);
        EXPECT_FALSE(docs->WriteEditorToFile(editor(0), target));
        ASSERT_EQ(prompts.messages().size(), 1u);
        expectWriteErrorBox(prompts.messages()[0], target);
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(recent.empty());
}

// No new file can be made beside it, so the file the user may write is written in place. Root
// writes anywhere, so as root the save runs as uid 65534 on a file of that user.
TEST_F(DocumentsTest, AFileInAFolderWithoutWriteRightsIsSavedInPlace) {
    // As root the file is given to uid 65534, so the identity the save runs as may still write it.
    const std::string path = file("locked.hex", "old");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    const ino_t inode = statOf(path).st_ino;
    ASSERT_TRUE(docs->OpenDocument(path));
    typeText(editor(0), "new ");
    // 0555 keeps the folder listable but refuses new entries in it.
    fs::permissions(dir.path(), fs::perms(0555));
    bool saved = false;
    {
        AsNobodyWhenRoot nobody;
        ASSERT_TRUE(nobody.ok());
        // AT_EACCESS checks the effective ids that AsNobodyWhenRoot changed; the real uid stays 0,
        // so a plain check would report root's rights.
        ASSERT_NE(::faccessat(AT_FDCWD, dir.path().c_str(), W_OK, AT_EACCESS), 0)
            << "the folder must refuse new files";
        saved = docs->SaveDocument();
    }
    // Write rights return before the checks, so a failing assertion leaves the folder removable.
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(prompts.asked().empty());
    EXPECT_EQ(ReadBytes(path), "new old");
    // An unchanged inode shows the bytes went into the existing file and not into a replacement.
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// --- Refused and failed reads -----------------------------------------------------------------

TEST_F(DocumentsTest, AFileTooLargeIsRefusedWithTheMemoryBox) {
    // A sparse file one byte past kMaxDocumentBytes costs no disk space. Both the open and the
    // direct load refuse it with the memory box, and the first tab keeps its text and modified
    // flag.
    typeText(editor(0), "keep me");
    const std::string big = dir.file("big.hex");
    { std::ofstream out(big); }
    std::error_code ec;
    fs::resize_file(big, static_cast<std::uintmax_t>(kMaxDocumentBytes) + 1, ec); // sparse
    if (ec)
        GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();

    // One Ok for each of the two boxes.
    prompts.answer(PromptAnswer::Ok).answer(PromptAnswer::Ok);
    EXPECT_FALSE(docs->OpenDocument(big));
    EXPECT_FALSE(docs->LoadFileIntoEditor(editor(0), big));
    ASSERT_EQ(prompts.messages().size(), 2u);
    for (const auto& box : prompts.messages())
        expectBox(box, doctext::kReadTitle, "Возникла проблема при работе с памятью!\n",
                  PromptIcon::Error, PromptButtons::Ok, PromptAnswer::Ok);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabTitle(0), s(doctext::kNewDocumentTitle));
    EXPECT_TRUE(tabs->tab(0).path.empty());
    EXPECT_EQ(editorBytes(editor(0)), "keep me");
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 1);
}

TEST_F(DocumentsTest, AReadThatFailsAfterOpeningShowsNothingAsLoaded) {
    // Opens fine, but reading its first bytes fails.
    const std::string path = "/proc/self/mem";
    // Where this file cannot be read the test is skipped rather than failed.
    if (::access(path.c_str(), R_OK) != 0)
        GTEST_SKIP() << path << " not readable here";
    typeText(editor(0), "x");
    prompts.answer(PromptAnswer::Ok);
    // The error box is the same as for a path that cannot be opened, and no tab is left holding
    // this path.
    EXPECT_FALSE(docs->OpenDocument(path));
    ASSERT_EQ(prompts.messages().size(), 1u);
    expectReadErrorBox(prompts.messages()[0], path);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->FindTabByPath(path), -1);
}

// --- Closing ------------------------------------------------------------------------------------

TEST_F(DocumentsTest, CloseAnswersYesNoCancel) {
    const std::string a = file("a.hex", "a");
    const std::string b = file("b.hex", "b");
    ASSERT_TRUE(docs->OpenDocument(a));
    ASSERT_TRUE(docs->OpenDocument(b));
    typeText(editor(0), "A");
    typeText(editor(1), "B");

    // Cancel keeps the tab; "Bb" shows the "B" typed at the caret before the file's "b".
    prompts.answer(PromptAnswer::Cancel);
    EXPECT_EQ(docs->CloseTab(1), kCloseCancelled);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(editorBytes(editor(1)), "Bb");
    expectSaveQuestion(prompts.messages().at(0));

    // No closes the tab without writing.
    prompts.answer(PromptAnswer::No);
    EXPECT_EQ(docs->CloseTab(1), kCloseDone);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(ReadBytes(b), "b");

    // Yes saves "Aa" and closes; as the only tab it is reset to a new empty document, and the
    // status path becomes "".
    prompts.answer(PromptAnswer::Yes);
    EXPECT_EQ(docs->CloseTab(0), kCloseDone);
    EXPECT_EQ(ReadBytes(a), "Aa");
    ASSERT_EQ(tabs->count(), 1) << "the only tab is reset, not removed";
    EXPECT_EQ(tabs->tabTitle(0), s(doctext::kNewDocumentTitle));
    EXPECT_EQ(send(editor(0), B::SCI_GETLENGTH), 0);
    EXPECT_EQ(statusPath, "");
}

// An unmodified tab closes with no question. An index out of range returns kCloseNothing and gives
// one Warning beep per call.
TEST_F(DocumentsTest, CloseOfAnUnmodifiedTabAsksNothingAndABadIndexBeeps) {
    ASSERT_TRUE(tabs->NewTab("two"));
    EXPECT_EQ(docs->CloseTab(1), kCloseDone);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(docs->CloseTab(1), kCloseNothing);
    EXPECT_EQ(docs->CloseTab(-1), kCloseNothing);
    EXPECT_EQ(prompts.beeps(), (std::vector<BeepKind>{BeepKind::Warning, BeepKind::Warning}));
    EXPECT_TRUE(prompts.asked().empty());
}

// Questions go from the last tab to the first. No closes the third tab, then Cancel on the second
// stops the exit and keeps the first two tabs as they are. whileOpen records the editor shown at
// each question.
TEST_F(DocumentsTest, ExitAsksFromTheLastTabToTheFirstAndCancelStops) {
    ASSERT_TRUE(tabs->NewTab("2"));
    ASSERT_TRUE(tabs->NewTab("3"));
    for (int i = 0; i < 3; ++i)
        typeText(editor(i), std::to_string(i + 1));
    QsciScintillaBase* first = editor(0);
    QsciScintillaBase* second = editor(1);
    std::vector<QsciScintillaBase*> shownWhenAsked;
    prompts.whileOpen = [&](const test::AskedPrompt&) {
        shownWhenAsked.push_back(tabs->CurrentEditor());
    };
    tabs->ShowTab(0);

    prompts.answer(PromptAnswer::No).answer(PromptAnswer::Cancel);
    EXPECT_EQ(docs->CloseAllTabs(), kCloseCancelled);
    ASSERT_EQ(tabs->count(), 2) << "the third tab is gone, the rest stay";
    EXPECT_EQ(editor(0), first);
    EXPECT_EQ(editor(1), second);
    EXPECT_EQ(editorBytes(second), "2");
    EXPECT_EQ(send(second, B::SCI_GETMODIFY), 1);
    ASSERT_EQ(shownWhenAsked.size(), 2u);
    EXPECT_EQ(shownWhenAsked[1], second) << "each question shows its document";

    // The second round asks only about the two remaining tabs, making four questions in all.
    prompts.answer(PromptAnswer::No).answer(PromptAnswer::No);
    EXPECT_EQ(docs->CloseAllTabs(), kCloseDone);
    EXPECT_EQ(prompts.messages().size(), 4u);
    for (const auto& q : prompts.messages())
        expectSaveQuestion(q);
    // Closing every tab leaves one new, empty tab.
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_EQ(send(editor(0), B::SCI_GETLENGTH), 0);
}

// When the save asked for in the close question does not complete, the tab and its work stay
// and an exit is abandoned.
struct FailedSaveCase {
    // readOnlyFile opens a file in tab 0 and makes it read-only; otherwise tab 0 is a new document
    // and cancelDialog selects whether the save dialog is cancelled or answered with a path it
    // cannot write.
    const char* name;
    bool readOnlyFile; // else a new document whose dialog is answered by the script
    bool cancelDialog;
    bool unwritable;
};

class CloseWithFailedSave : public DocumentsTest,
                            public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(CloseWithFailedSave, KeepsTheTab) {
    const FailedSaveCase& c = GetParam();
    if (c.readOnlyFile) {
        const std::string path = file("ro.hex", "old");
        ASSERT_TRUE(docs->OpenDocument(path));
        fs::permissions(path, fs::perms::owner_read);
    }
    // This second tab is unmodified and is closed first, without a question.
    ASSERT_TRUE(tabs->NewTab("other"));
    typeText(editor(0), "work");

    // Yes asks for the save. It then fails on No to the read-only question, on a cancelled dialog,
    // or on a path in missing directories whose write error box takes Ok.
    prompts.answer(PromptAnswer::Yes);
    if (c.readOnlyFile)
        prompts.answer(PromptAnswer::No);
    else if (c.cancelDialog)
        prompts.cancelDialog();
    else
        prompts.chooseFiles({dir.file("missing/dir/x.hex")}, 0).answer(PromptAnswer::Ok);

    // The failed save ends the whole close with kCloseCancelled, keeping tab 0 modified and shown.
    EXPECT_EQ(docs->CloseAllTabs(), kCloseCancelled);
    ASSERT_EQ(tabs->count(), 1) << "the unmodified tab was closed before";
    // substr(0, 4) because in the read-only case "work" sits before the file's "old".
    EXPECT_EQ(editorBytes(editor(0)).substr(0, 4), "work");
    EXPECT_EQ(send(editor(0), B::SCI_GETMODIFY), 1);
    EXPECT_EQ(tabs->CurrentEditor(), editor(0));
}

INSTANTIATE_TEST_SUITE_P(Failures, CloseWithFailedSave,
                         ::testing::Values(FailedSaveCase{"DialogCancelled", false, true, false},
                                           FailedSaveCase{"ReadOnlyAnsweredNo", true, false, false},
                                           FailedSaveCase{"WriteError", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kalvo
