// Second starts of the real program hand their files to the running instance (this test
// process, started with the same lock and hand-off file) and end without a window.
#include "app/instance.h"
#include "prefs/settingspaths.h"
#include "windowfixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace kalvo::test {
namespace {

// Whether some process holds a lock on the file, from the kernel's list of locks.
bool lockedByAnyone(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    }
    return false;
}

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return lockedByAnyone(lock); }, 20000));
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    startFirstInstance();
    const std::string a = makeFile("a.hex");
    expectHandedOver(launch({QString::fromStdString(a)}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabs().tab(0).path == a; }, 10000));
}

} // namespace
} // namespace kalvo::test
