// Second starts of the real program hand their files to the running instance (this test
// process, started with the same lock and hand-off file) and end without a window.
#include "desktop/core/instance.h"
#include "prefs/settingspaths.h"
#include "windowfixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvo::test {
namespace {

class HandoffTest : public WindowTest {
protected:
    void SetUp() override {
        // The program keeps its settings, lock and hand-off file in the private directory of
        // the test environment's TMPDIR; the second starts find them there.
        ASSERT_FALSE(UserTempDirectory().empty());
        lock = InstanceLockPath(UserTempDirectory(), KALVO_PROGRAM);
        handoff = HandoffFilePath();
        WriteBytes(handoff, "");
        setChildRunOnly(true);
    }
    void TearDown() override {
        for (auto& process : running) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    void setChildRunOnly(bool on) {
        WriteBytes(SettingsFilePath(),
                   std::string("[Pref_Misc]\r\nRunOnly=") + (on ? "1" : "0") + "\r\n");
    }

    void startFirstInstance() {
        session = std::make_unique<Session>(prompts, settings);
        session->setInstanceFiles(lock, handoff);
        ASSERT_TRUE(session->start({}));
    }

    // Starts the program with these arguments in this working directory.
    QProcess* launch(const QStringList& arguments, const std::string& workingDirectory = {}) {
        running.push_back(std::make_unique<QProcess>());
        QProcess* process = running.back().get();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        if (!workingDirectory.empty())
            process->setWorkingDirectory(QString::fromStdString(workingDirectory));
        process->start(QStringLiteral(KALVO_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // A second start ends by itself with code 0.
    void expectHandedOver(QProcess* process) {
        ASSERT_TRUE(process->waitForFinished(20000)) << "the second start kept running";
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }

    bool waitForTabs(int count) {
        return QTest::qWaitFor([&] { return tabs().count() == count; }, 10000);
    }

    std::vector<std::string> tabPaths() {
        std::vector<std::string> paths;
        for (const EditorTab& tab : tabs().tabs())
            paths.push_back(tab.path);
        return paths;
    }

    std::string lock;
    std::string handoff;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(HandoffTest, ASecondStartHandsItsFilesOverAndEnds) {
    startFirstInstance();
    const std::string a = makeFile("a.hex");
    const std::string b = makeFile("b.hex");
    const std::string c = makeFile("c.hex");

    expectHandedOver(launch({QString::fromStdString(a)}));
    ASSERT_TRUE(waitForTabs(1) && QTest::qWaitFor([&] { return tabs().tab(0).path == a; }, 10000));

    // A relative path is taken against the second start's directory, not the running one's.
    expectHandedOver(launch({QStringLiteral("b.hex")}, dir.path()));
    ASSERT_TRUE(waitForTabs(2));
    EXPECT_EQ(tabs().tab(1).path, b);

    // Several files at once, in order; one already open only shows its tab.
    expectHandedOver(launch({QString::fromStdString(c), QString::fromStdString(a)}));
    ASSERT_TRUE(waitForTabs(3));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs().currentIndex() == 0; }, 10000));
    EXPECT_EQ(tabPaths(), (std::vector<std::string>{a, b, c}));

    // Without a file: only to the front.
    expectHandedOver(launch({}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return TakeHandedOff(handoff).empty(); }, 10000));
    EXPECT_EQ(tabs().count(), 3);
    EXPECT_EQ(ReadBytes(handoff), "[NewFile]\nPath=\n");
    EXPECT_TRUE(prompts.messages().empty());
}

// Line breaks are legal in file names; such a file is handed over and opened like any other.
TEST_F(HandoffTest, FilesWithLineBreaksInTheirNamesOpen) {
    startFirstInstance();
    const std::string lf = makeFile("line\nfeed.hex");
    const std::string cr = makeFile("carriage\rreturn.hex");
    const std::string both = makeFile("both\r\n.hex");
    const std::string back = makeFile("back\\nslash.hex");
    expectHandedOver(launch({QString::fromStdString(lf), QString::fromStdString(cr),
                             QString::fromStdString(both), QString::fromStdString(back)}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tabs().count() == 4 && !tabs().tab(0).path.empty(); }, 10000))
        << tabs().count();
    EXPECT_EQ(tabPaths(), (std::vector<std::string>{lf, cr, both, back}));
    EXPECT_EQ(ReadBytes(handoff), "[NewFile]\nPath=\n");
    EXPECT_TRUE(prompts.messages().empty());
}

// --help and --version answer and end, even while an instance runs, which is asked nothing;
// after "--" the same words are file names again.
TEST_F(HandoffTest, HelpAndVersionAnswerWithoutTouchingTheRunningInstance) {
    startFirstInstance();
    struct Case {
        QStringList arguments;
        std::string head;
    };
    const std::vector<Case> cases = {
        {{QStringLiteral("--help")}, "Usage: kalvo [FILE]...\n"},
        {{QStringLiteral("--version")}, "kalvo 1.2\n"},
        {{QString::fromStdString(makeFile("a.hex")), QStringLiteral("--version")}, "kalvo 1.2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        running.push_back(std::make_unique<QProcess>());
        QProcess& process = *running.back();
        // No display and no platform: the answer needs neither.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KALVO_PROGRAM), c.arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const std::string out = process.readAllStandardOutput().toStdString();
        EXPECT_EQ(out.rfind(c.head, 0), 0u) << out;
        EXPECT_EQ(process.readAllStandardError().toStdString(), "");
    }
    // The help names the README a build tree has: the source's own.
    const std::string help = [&] {
        QProcess process;
        process.start(QStringLiteral(KALVO_PROGRAM), {QStringLiteral("--help")});
        process.waitForFinished(20000);
        return process.readAllStandardOutput().toStdString();
    }();
    EXPECT_NE(help.find("\nThe manual: " KALVO_SOURCE_README "\n"), std::string::npos) << help;
    EXPECT_EQ(ReadBytes(handoff), "");
    EXPECT_EQ(tabs().count(), 1);
    EXPECT_TRUE(tabs().tab(0).path.empty());

    const std::string named = makeFile("--help");
    expectHandedOver(launch({QStringLiteral("--"), QStringLiteral("--help")}, dir.path()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs().tab(0).path == named; }, 10000));
}

// A hand-off file that cannot be written (a folder in its place) loses the files: the second
// start says so and ends with status 1 instead of 0.
TEST_F(HandoffTest, AHandOffThatCannotBeWrittenFailsTheSecondStart) {
    startFirstInstance();
    ASSERT_EQ(::unlink(handoff.c_str()), 0);
    ASSERT_EQ(::mkdir(handoff.c_str(), 0700), 0);
    running.push_back(std::make_unique<QProcess>());
    QProcess& second = *running.back();
    second.start(QStringLiteral(KALVO_PROGRAM), {QString::fromStdString(makeFile("a.hex"))});
    const bool ended = second.waitForFinished(20000);
    ::rmdir(handoff.c_str());
    ASSERT_TRUE(ended) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    const std::string errors = second.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("could not be handed over to it: " + handoff + " cannot be written\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(tabs().count(), 1);
}

TEST_F(HandoffTest, FiveSecondStartsAtOnceOpenFiveFiles) {
    startFirstInstance();
    std::vector<std::string> files;
    std::vector<QProcess*> starts;
    for (int k = 0; k < 5; ++k)
        files.push_back(makeFile("f" + std::to_string(k) + ".hex"));
    for (const std::string& file : files)
        starts.push_back(launch({QString::fromStdString(file)}));
    for (QProcess* start : starts)
        expectHandedOver(start);
    // The first file fills the new empty tab.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return tabs().count() == 5 && !tabs().tab(0).path.empty(); }, 10000));
    std::vector<std::string> opened = tabPaths();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, files);
    EXPECT_EQ(ReadBytes(handoff), "[NewFile]\nPath=\n");
}

TEST_F(HandoffTest, WithRunOnlyOffEveryStartIsAProgramOfItsOwn) {
    startFirstInstance();
    setChildRunOnly(false);
    QProcess* second = launch({QString::fromStdString(makeFile("a.hex"))});
    // It runs its own window instead of ending; nothing reaches this instance.
    EXPECT_FALSE(second->waitForFinished(3000));
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_TRUE(TakeHandedOff(handoff).empty());
    EXPECT_EQ(tabs().count(), 1);
    EXPECT_TRUE(tabs().tab(0).path.empty());
}

TEST_F(HandoffTest, ReceivingFollowsTheSettingInMemory) {
    startFirstInstance();
    session->preferences().RunOnly = 0;
    const std::string a = makeFile("a.hex");
    // The lock is still held: the second start still hands over, and the file waits.
    expectHandedOver(launch({QString::fromStdString(a)}));
    auto* receiver = window().findChild<QObject*>(QStringLiteral("handoffReceiver"));
    ASSERT_NE(receiver, nullptr);
    auto* timer = receiver->findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    QSignalSpy ticks(timer, &QTimer::timeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.count() >= 2; }, 10000));
    EXPECT_TRUE(tabs().tab(0).path.empty());
    session->preferences().RunOnly = 1;
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs().tab(0).path == a; }, 10000));
}

TEST_F(HandoffTest, AKilledFirstInstanceDoesNotBlockTheNextStart) {
    QProcess* first = launch({});
    // Running once its lock is held; looked up without taking it, which would race the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::LockedByAnyone(lock); }, 20000));
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    startFirstInstance();
    const std::string a = makeFile("a.hex");
    expectHandedOver(launch({QString::fromStdString(a)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs().tab(0).path == a; }, 10000));
}

} // namespace
} // namespace kalvo::test
