// Recovery files of the real window: kept while typing, gone when saved or dropped, offered at
// the next start; a real process killed with SIGKILL; a real unwritable folder. Its own main()
// doubles as the killed program (--recovery-child).
#include "app/kalvoapplication.h"
#include "docs/core/recoveryfile.h"
#include "docs/core/recoverytexts.h"
#include "docs/recoverykeeper.h"
#include "files/doctexts.h"
#include "windowfixture.h"

#include <QKeyEvent>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo::test {
namespace {

namespace fs = std::filesystem;
using B = QsciScintillaBase;

constexpr uid_t kNobody = 65534;

std::string text(QsciScintillaBase* editor) {
    const Sci sci(editor);
    const auto length = static_cast<size_t>(sci(B::SCI_GETLENGTH));
    return std::string(reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER)), length);
}

std::vector<std::string> recoveryFiles(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".recovery")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Paths and texts of documents, one after the other, for comparing.
std::string joined(const std::map<std::string, std::string>& byPath) {
    std::string both;
    for (const auto& [path, text] : byPath)
        both += path + "\n" + text + "\n--\n";
    return both;
}

RecoveredText readRecovery(const std::string& file) {
    return ParseRecoveryFile(ReadBytes(file));
}

class RecoveryTest : public WindowTest {
protected:
    MainWindow& startKeeping() {
        session = std::make_unique<Session>(prompts, settings);
        session->setRecoveryFolder(folder);
        EXPECT_TRUE(session->start({}));
        return *session->window();
    }
    RecoveryKeeper& keeper() { return *session->recovery(); }
    void type(const char* keys) {
        editor()->setFocus();
        QTest::keyClicks(editor(), QString::fromUtf8(keys));
    }
    // Waits until the editor's recovery file holds its text.
    bool kept(QsciScintillaBase* e) {
        return QTest::qWaitFor(
            [&] {
                const std::string file = keeper().fileOf(e);
                const RecoveredText back = readRecovery(file);
                return back.state == RecoveryState::Whole && back.text == text(e);
            },
            15000);
    }
    bool gone(const std::string& file) {
        return QTest::qWaitFor([&] { return !FileExists(file); }, 15000);
    }
    // Ends the session the way a crash does: nothing settled, files and lock files stay; only
    // the kernel's lock goes, as with the process.
    void crash() { session.reset(); }

    std::string folder = dir.file("state/kalvo");
};

TEST_F(RecoveryTest, TypingIsKeptAndSavingOrDroppingTheChangesRemovesIt) {
    startKeeping();
    const std::string path = makeFile("a.hex", ":00000001FF\n");
    ASSERT_TRUE(window().documents().OpenDocument(path));
    type("12");
    ASSERT_TRUE(kept(editor()));
    const std::string file = keeper().fileOf(editor());
    EXPECT_EQ(readRecovery(file).header.path, path);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(ReadBytes(path), ":00000001FF\n") << "the file itself is not touched";

    // Saved: the file goes.
    ASSERT_TRUE(window().documents().SaveDocument());
    EXPECT_TRUE(gone(file));

    // Typed again, then undone back to the save point: it goes too.
    type("3");
    ASSERT_TRUE(kept(editor()));
    sci()(B::SCI_UNDO);
    EXPECT_TRUE(gone(file));

    // A new document, closed with "Нет" to the save question.
    window().tabs().NewTab(std::string(doctext::kNewDocumentTitle));
    type("new");
    QsciScintillaBase* fresh = editor();
    ASSERT_TRUE(kept(fresh));
    const std::string freshFile = keeper().fileOf(fresh);
    EXPECT_TRUE(readRecovery(freshFile).header.path.empty());
    prompts.answer(PromptAnswer::No);
    EXPECT_EQ(window().documents().CloseTab(tabs().currentIndex()), kCloseDone);
    EXPECT_TRUE(gone(freshFile));

    // The orderly exit leaves nothing behind, not even the lock file.
    type("4");
    ASSERT_TRUE(kept(editor()));
    prompts.answer(PromptAnswer::No);
    ASSERT_TRUE(session->requestExit());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(RecoveryTest, ARunningInstancesFilesAreLeftAloneADeadOnesAreOffered) {
    const std::string path = makeFile("a.hex", ":00000001FF\n");
    startKeeping();
    ASSERT_TRUE(window().documents().OpenDocument(path));
    type("AB");
    window().tabs().NewTab(std::string(doctext::kNewDocumentTitle));
    type("new text");
    ASSERT_TRUE(kept(tabs().EditorOfTab(0)) && kept(tabs().EditorOfTab(1)));
    const std::string fileText = text(tabs().EditorOfTab(0));

    // A second instance on the same folder while the first runs: no question.
    std::unique_ptr<Session> first = std::move(session);
    startKeeping();
    EXPECT_TRUE(prompts.messages().empty());
    session.reset();
    session = std::move(first);
    crash();

    prompts.answer(PromptAnswer::Yes);
    startKeeping();
    ASSERT_EQ(prompts.messages().size(), 1u);
    const MessageRequest question = prompts.messages()[0];
    EXPECT_EQ(question.title, recoverytext::kTitle);
    EXPECT_EQ(question.buttons, PromptButtons::YesNo);
    EXPECT_NE(question.text.find(path), std::string::npos) << question.text;
    EXPECT_NE(question.text.find(std::string(recoverytext::kNewDocument)), std::string::npos);
    EXPECT_NE(question.text.find(std::string(recoverytext::kKeptAt)), std::string::npos);

    // Both come back modified, in the first empty tab and a new one, with path and text.
    ASSERT_EQ(tabs().count(), 2);
    std::map<std::string, std::string> byPath;
    for (const EditorTab& tab : tabs().tabs()) {
        EXPECT_NE(Sci(tab.editor)(B::SCI_GETMODIFY), 0);
        byPath[tab.path] = text(tab.editor);
    }
    EXPECT_EQ(byPath[path], fileText);
    EXPECT_EQ(byPath[""], "new text");
    EXPECT_EQ(ReadBytes(path), ":00000001FF\n");
    // Taken over by this instance: a third start finds nothing.
    EXPECT_EQ(recoveryFiles(folder).size(), 2u);
    {
        ScriptedPrompts quiet;
        Session third(quiet, settings);
        third.setRecoveryFolder(folder);
        ASSERT_TRUE(third.start({}));
        EXPECT_TRUE(quiet.messages().empty());
    }
    // Undo leads back to the file as it is on disk.
    const int fileTab = tabs().FindTabByPath(path);
    tabs().ShowTab(fileTab);
    sci()(B::SCI_UNDO);
    EXPECT_EQ(text(editor()), ":00000001FF\n");
    EXPECT_EQ(sci()(B::SCI_GETMODIFY), 0);
    sci()(B::SCI_REDO);
    ASSERT_TRUE(window().documents().SaveDocument());
    EXPECT_EQ(ReadBytes(path), fileText);
}

TEST_F(RecoveryTest, NoKeepsThemForTheNextStartAndOnlyASecondYesDropsThem) {
    const struct {
        PromptAnswer second;
        bool kept;
    } rows[] = {{PromptAnswer::No, true}, {PromptAnswer::Yes, false}};
    for (const auto& row : rows) {
        startKeeping();
        type("left");
        ASSERT_TRUE(kept(editor()));
        crash();
        prompts.answer(PromptAnswer::No).answer(row.second);
        startKeeping();
        ASSERT_EQ(prompts.messages().size(), 2u);
        const MessageRequest second = prompts.messages()[1];
        EXPECT_EQ(second.text, recoverytext::kDiscardQuestion);
        EXPECT_EQ(second.defaultButton, PromptAnswer::No);
        EXPECT_EQ(text(editor()), "");
        EXPECT_EQ(recoveryFiles(folder).size(), row.kept ? 1u : 0u);
        prompts.clearRecord();
        crash();
        if (row.kept) {
            // Offered again at the next start.
            prompts.answer(PromptAnswer::No).answer(PromptAnswer::Yes);
            startKeeping();
            EXPECT_EQ(prompts.messages().size(), 2u);
            crash();
            prompts.clearRecord();
        }
        EXPECT_TRUE(recoveryFiles(folder).empty());
    }
}

TEST_F(RecoveryTest, DamagedFilesAreOfferedWithWhatCanBeReadOrSetAside) {
    ASSERT_EQ(MakeRecoveryFolder(folder), 0);
    const std::string whole = RecoveryFileBytes({"", 1765000000}, "0123456789");
    ASSERT_TRUE(WriteBytes(folder + "/kdead-1.recovery", whole.substr(0, whole.size() - 4)));
    ASSERT_TRUE(WriteBytes(folder + "/kdead-2.recovery", "garbage"));
    prompts.answer(PromptAnswer::Ok).answer(PromptAnswer::Yes);
    startKeeping();
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_EQ(prompts.messages()[0].text, std::string(recoverytext::kSetAsideText) + "\n• " +
                                              folder + "/kdead-2.recovery.damaged");
    EXPECT_NE(prompts.messages()[1].text.find(recoverytext::CutShortNote(6, 10)), std::string::npos)
        << prompts.messages()[1].text;
    EXPECT_EQ(text(editor()), "012345");
    EXPECT_TRUE(FileExists(folder + "/kdead-2.recovery.damaged"));
    // Rewritten whole by its new owner.
    type("!");
    EXPECT_TRUE(kept(editor()));
}

// As root, a folder's mode stops nobody; the test then runs as user 65534 meanwhile (effective
// ids only, for every thread), with the way to the folder open to it.
class AsNobody {
public:
    explicit AsNobody(const std::vector<std::string>& passThrough) : m_root(::geteuid() == 0) {
        if (!m_root)
            return;
        for (const std::string& d : passThrough)
            fs::permissions(d, fs::perms::others_exec, fs::perm_options::add);
        m_active = ::setresgid(-1, kNobody, -1) == 0 && ::setresuid(-1, kNobody, -1) == 0;
    }
    ~AsNobody() {
        if (m_root) {
            EXPECT_EQ(::setresuid(-1, 0, -1), 0);
            EXPECT_EQ(::setresgid(-1, 0, -1), 0);
        }
    }
    bool ok() const { return !m_root || m_active; }

private:
    bool m_root;
    bool m_active = false;
};

TEST_F(RecoveryTest, AnUnwritableFolderIsReportedOnceAndEditingGoesOn) {
    ASSERT_EQ(MakeRecoveryFolder(folder), 0);
    const std::string state = dir.file("state");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    {
        AsNobody nobody({TestRoot(), TestRoot() + "/tmp", dir.path()});
        ASSERT_TRUE(nobody.ok());
        prompts.answer(PromptAnswer::Ok);
        startKeeping();
        type("ab");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.messages().empty(); }, 15000));
        type("cd");
        ASSERT_TRUE(QTest::qWaitFor([&] { return keeper().failures() >= 2; }, 15000));
        session.reset();
    }
    ASSERT_EQ(prompts.messages().size(), 1u);
    const MessageRequest box = prompts.messages()[0];
    EXPECT_EQ(box.title, recoverytext::kTitle);
    EXPECT_EQ(box.icon, PromptIcon::Warning);
    EXPECT_EQ(box.text.rfind(std::string(recoverytext::kWriteFailedText) + folder, 0), 0u)
        << box.text;
    EXPECT_NE(box.text.find(std::string(recoverytext::kWriteFailedTail)), std::string::npos);
    EXPECT_TRUE(recoveryFiles(folder).empty());
}

// The killed program: this test binary run with --recovery-child. It types into an opened
// file and into a new tab, writes what its editors hold to `expected`, and runs until killed.
int RunChild(const std::string& settingsFile, const std::string& recovery, const std::string& file,
             const std::string& expected) {
    ScriptedPrompts prompts;
    Session session(prompts, settingsFile);
    session.setRecoveryFolder(recovery);
    if (!session.start({file}))
        return 2;
    TabList& tabs = session.window()->tabs();
    QTest::keyClicks(tabs.CurrentEditor(), QStringLiteral(":0400000001020304F2"));
    tabs.NewTab(std::string(doctext::kNewDocumentTitle));
    // Letters outside ASCII as a keyboard layout delivers them: key events carrying text.
    for (const QChar letter : QStringLiteral("Новый текст")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(tabs.CurrentEditor(), &press);
    }
    std::map<std::string, std::string> byPath;
    for (const EditorTab& tab : tabs.tabs())
        byPath[tab.path] = text(tab.editor);
    if (!WriteBytes(expected, joined(byPath)))
        return 3;
    return QApplication::exec();
}

TEST_F(RecoveryTest, AProcessKilledAfterTypingGetsItsDocumentsBack) {
    const std::string path = makeFile("a.hex", ":00000001FF\n");
    const std::string expected = dir.file("expected");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--recovery-child"), QString::fromStdString(settings),
                 QString::fromStdString(folder), QString::fromStdString(path),
                 QString::fromStdString(expected)});
    ASSERT_TRUE(child.waitForStarted(10000));
    const auto killed = qScopeGuard([&] {
        child.kill();
        child.waitForFinished(10000);
    });
    // Both documents on disk as the child's editors hold them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (ReadBytes(expected).empty())
                return false;
            std::vector<std::string> files = recoveryFiles(folder);
            std::map<std::string, std::string> byPath;
            for (const std::string& file : files) {
                const RecoveredText back = readRecovery(file);
                if (back.state != RecoveryState::Whole)
                    return false;
                byPath[back.header.path] = back.text;
            }
            return files.size() == 2 && joined(byPath) == ReadBytes(expected);
        },
        30000))
        << ReadBytes(expected);
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ReadBytes(path), ":00000001FF\n");

    prompts.answer(PromptAnswer::Yes);
    startKeeping();
    ASSERT_EQ(tabs().count(), 2);
    const std::string saved = dir.file("new.hex");
    prompts.chooseFiles({saved});
    for (int index = 0; index < 2; ++index) {
        tabs().ShowTab(index);
        ASSERT_TRUE(window().documents().SaveDocument());
    }
    EXPECT_EQ(ReadBytes(path), ":0400000001020304F2:00000001FF\n");
    EXPECT_EQ(ReadBytes(saved), "Новый текст");
    EXPECT_TRUE(QTest::qWaitFor([&] { return recoveryFiles(folder).empty(); }, 15000));
}

TEST_F(RecoveryTest, TheProgramKeepsItsFilesInTheDesktopStateFolderAndOffersLeftovers) {
    const std::string state = dir.file("xdg-state");
    const std::string programFolder = state + "/kalvo";
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(state));
    program.setProcessEnvironment(environment);
    const auto killed = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(10000);
    });
    const auto lockFiles = [&] {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(programFolder, ec)) {
            if (entry.path().extension() == ".lock")
                files.push_back(entry.path().string());
        }
        return files;
    };

    // Running, it holds a lock file there.
    program.start(QStringLiteral(KALVO_PROGRAM), {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return lockFiles().size() == 1 && test::LockedByAnyone(lockFiles()[0]); }, 20000));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
    ASSERT_TRUE(program.waitForFinished(10000));

    // A killed instance without changes leaves nothing to offer; its lock file is cleared.
    folder = programFolder;
    startKeeping();
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lockFiles().size() == 1; }, 10000));
    type("left behind");
    ASSERT_TRUE(kept(editor()));
    crash();

    // The program offers what this one left: it holds the dead instance's lock while it asks.
    const std::string deadLock = lockFiles().at(0);
    program.start(QStringLiteral(KALVO_PROGRAM), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::LockedByAnyone(deadLock); }, 20000));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    // Killed while asking, it took nothing.
    prompts.answer(PromptAnswer::Yes);
    startKeeping();
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(text(editor()), "left behind");
}

} // namespace
} // namespace kalvo::test

int main(int argc, char** argv) {
    kalvo::test::SetUpTestEnvironment();
    if (argc == 6 && std::string_view(argv[1]) == "--recovery-child") {
        kalvo::KalvoApplication app(argc, argv);
        return kalvo::test::RunChild(argv[2], argv[3], argv[4], argv[5]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    kalvo::KalvoApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
