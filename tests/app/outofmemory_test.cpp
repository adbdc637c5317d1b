// Running out of memory in the middle of a command: each case runs the real program in a child
// process whose address space is limited, so the editing control, the read or the search
// really fail to allocate. The command must be refused with the memory box, every document
// must stay as it was, and the program must go on.
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "files/doctexts.h"
#include "search/errorsearchwindow.h"
#include "windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace kalvo::test {
namespace {

using B = QsciScintillaBase;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Address space in use now, from the kernel's own account.
std::size_t addressSpaceInUse() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmSize:") {
            std::size_t kb = 0;
            in >> kb;
            return kb * 1024;
        }
        in.ignore(4096, '\n');
    }
    return 0;
}

// Leaves `headroom` bytes of address space for the rest of the child's life.
bool limitAddressSpace(std::size_t headroom) {
    const rlimit limit{addressSpaceInUse() + headroom, RLIM_INFINITY};
    return limit.rlim_cur > headroom && setrlimit(RLIMIT_AS, &limit) == 0;
}

// Data records of 16 bytes up to about `bytes` bytes of text.
std::string hexText(std::size_t bytes) {
    const std::string record = ":10000000000102030405060708090A0B0C0D0E0F78\n";
    std::string text;
    text.reserve(bytes + record.size());
    while (text.size() < bytes)
        text += record;
    return text;
}

std::string documentText(QsciScintillaBase* editor) {
    const Sci sci(editor);
    const long length = sci(B::SCI_GETLENGTH);
    return std::string(reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER)),
                       static_cast<std::size_t>(length));
}

// Compared in place: a copy of a large document would not fit in the child's address space.
bool holdsText(QsciScintillaBase* editor, const std::string& text) {
    const Sci sci(editor);
    return sci(B::SCI_GETLENGTH) == static_cast<long>(text.size()) &&
           text.compare(0, text.size(),
                        reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER)),
                        text.size()) == 0;
}

// The child's verdict: exit code 0 only when every check held; the first failed check is
// printed for the parent's report.
class Verdict {
public:
    void check(bool ok, const char* what) {
        if (!ok && m_failed.empty())
            m_failed = what;
    }
    [[noreturn]] void finish() {
        if (!m_failed.empty())
            std::fprintf(stderr, "failed: %s\n", m_failed.c_str());
        std::fflush(stderr);
        std::_Exit(m_failed.empty() ? 0 : 1);
    }

private:
    std::string m_failed;
};

class OutOfMemoryTest : public WindowTest {
protected:
    void SetUp() override {
#ifdef KALVO_SANITIZED
        // AddressSanitizer reserves terabytes of shadow memory up front: a child limited to a
        // few hundred megabytes more than it uses cannot even start under it.
        GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    bool onlyTheMemoryBoxWasShown(const std::string& title) {
        const auto boxes = prompts.messages();
        if (boxes.size() == 1 && boxes[0].title == title && boxes[0].text == doctext::kMemoryText &&
            boxes[0].icon == PromptIcon::Error)
            return true;
        for (const auto& box : boxes)
            std::fprintf(stderr, "box: %s / %s\n", box.title.c_str(), box.text.c_str());
        return false;
    }
};

TEST_F(OutOfMemoryTest, OpeningAFileTheEditorCannotHoldLeavesEveryTabAsItWas) {
    EXPECT_EXIT(
        {
            Verdict v;
            startActive();
            QTest::keyClicks(editor(), ":1000");
            const std::string typed = documentText(editor());
            const std::string title = tabs().tabTitle(0);
            const std::string big = makeFile("big.hex", hexText(48 * kMiB));
            const std::string small = makeFile("small.hex");
            prompts.chooseFiles({big});
            // Room to read the file, none for the control to take it in as well.
            v.check(limitAddressSpace(64 * kMiB), "address space limited");
            QTest::keyClick(editor(), Qt::Key_O, Qt::ControlModifier);

            v.check(onlyTheMemoryBoxWasShown(std::string(doctext::kReadTitle)), "memory box");
            v.check(tabs().count() == 1, "no tab added");
            v.check(tabs().tabTitle(0) == title, "title kept");
            v.check(tabs().tab(0).path.empty(), "no path stored");
            v.check(holdsText(editor(), typed), "typed text kept");
            v.check(sci()(B::SCI_GETMODIFY) == 1, "still modified");
            // The program goes on: a file that fits opens.
            v.check(window().documents().OpenDocument(small), "small file opens");
            v.check(tabs().count() == 2 && holdsText(editor(), ":00000001FF\n"),
                    "small file shown");
            v.finish();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OutOfMemoryTest, TypingAndPastingIntoADocumentThatCannotGrowChangeNothing) {
    EXPECT_EXIT(
        {
            Verdict v;
            startActive();
            v.check(window().documents().OpenDocument(makeFile("big.hex", hexText(32 * kMiB))),
                    "big file opens");
            const std::string before = documentText(editor());
            QApplication::clipboard()->setText(QString(64 * 1024, QLatin1Char('A')));
            v.check(limitAddressSpace(8 * kMiB), "address space limited");

            QTest::keyClick(editor(), Qt::Key_A);
            v.check(onlyTheMemoryBoxWasShown(std::string(AppText::kTitle)), "box after a key");
            prompts.clearRecord();
            QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
            v.check(onlyTheMemoryBoxWasShown(std::string(AppText::kTitle)), "box after Ctrl+V");
            prompts.clearRecord();
            window().commands().menuAction(MenuCommand::Paste)->trigger();
            v.check(onlyTheMemoryBoxWasShown(std::string(AppText::kTitle)), "box after Paste");

            v.check(holdsText(editor(), before), "text unchanged");
            v.check(sci()(B::SCI_GETMODIFY) == 0, "not modified");
            v.finish();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(OutOfMemoryTest, AnErrorSearchThatRunsOutOfMemoryEndsWithTheBoxAndCanRunAgain) {
    EXPECT_EXIT(
        {
            Verdict v;
            startActive();
            // Every line is a bad record, so the report grows with the document.
            std::string text;
            for (int line = 0; line < 200000; ++line)
                text += ":10000000000102030405060708090A0B0C0D0E0F00\n";
            v.check(window().documents().OpenDocument(makeFile("bad.hex", text)), "opens");
            const std::string before = documentText(editor());
            window().dispatcher().dispatch(MenuCommand::ErrorSearch);
            ErrorSearchWindow* search = ErrorSearchWindow::instance();
            v.check(search != nullptr, "search window open");
            if (!search)
                v.finish();
            QPushButton* run = nullptr;
            for (auto* button : search->findChildren<QPushButton*>())
                if (button->text() == qs(SearchWindowText::Search))
                    run = button;
            v.check(run != nullptr, "search button found");
            if (!run)
                v.finish();
            for (auto* option : search->findChildren<QCheckBox*>())
                option->setChecked(true);
            v.check(run->isEnabled(), "search enabled");
            v.check(limitAddressSpace(2 * kMiB), "address space limited");
            run->click();

            v.check(onlyTheMemoryBoxWasShown(std::string(AppText::kTitle)), "memory box");
            v.check(holdsText(editor(), before), "document text unchanged");
            v.check(run->isEnabled(), "search can run again");
            v.finish();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kalvo::test
