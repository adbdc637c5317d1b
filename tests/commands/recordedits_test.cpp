// Edits that keep records valid, in the running window on files read from disk: the find bar's
// search in the data, replacements that rewrite checksums, fixing every checksum and the
// standard form, each one undo step.
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "editor/editorfind.h"
#include "find/findbar.h"
#include "hex/checksumfix.h"
#include "hex/datafind.h"
#include "hex/normalise.h"
#include "memoryimageoracle.h"
#include "ui/optionsbox.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::qs;

// A record 3F00 whose digits "3F" stand in the address, across two bytes (13 F3) and as a
// byte of the data; then the end record.
const char* const kStraddling = ":043F000013F33F0078\r\n:00000001FF\r\n";

// gpasm's build of a mid-range program: words 0x3FFF ("FF3F" in the file) in both records,
// and the words 0x1234, 0x3456 on both sides of the boundary between the first two records.
const char* const kSource = "\tprocessor 16f628a\n"
                            "\torg 0\n"
                            "\tdw 0x3FFF, 0x0000, 0x3FFF, 0x0001, 0x0002, 0x0003, 0x0004\n"
                            "\tdw 0x1234, 0x3456, 0x3FFF, 0x3FFF\n"
                            "\tend\n";

class RecordEditsTest : public test::WindowTest {
protected:
    FindBar& bar() { return window().findBar(); }
    std::string text() { return std::string(EditorText(editor())); }
    QAction* item(int id) { return window().commands().menuAction(id); }

    // Opens a file of the scratch directory into the window's tab, as File > Open does.
    void openFile(const std::string& path) {
        window().documents().OpenDocument(path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !text().empty(); }));
    }
    std::string assemble(const char* source) {
        const std::string asmPath = makeFile("program.asm", source);
        const std::string hexPath = dir.file("program.hex");
        QProcess gpasm;
        gpasm.start("gpasm", QStringList{"-q", "-o", qs(hexPath), qs(asmPath)});
        if (!gpasm.waitForFinished(30000) || gpasm.exitStatus() != QProcess::NormalExit ||
            gpasm.exitCode() != 0) {
            ADD_FAILURE() << "gpasm (Debian gputils) did not build the program: "
                          << gpasm.readAllStandardError().toStdString();
            return {};
        }
        return hexPath;
    }
    std::string fileBytes(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(test::ReadBytes(path, bytes));
        return bytes;
    }
    void search(const char* needle, bool inData, bool withReplace = false) {
        bar().open(withReplace);
        bar().inDataBox()->setChecked(inData);
        bar().findField()->setText(qs(needle));
        // As if typed: the edit signal runs the search.
        emit bar().findField()->textEdited(bar().findField()->text());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !bar().counting(); }));
    }
    bool marked(std::size_t pos) {
        return sci()(B::SCI_INDICATORVALUEAT, kFindIndicator, long(pos)) != 0;
    }
    // Every line is a sound record under the 14-bit format.
    void expectEveryLineSound() {
        const std::string all = text();
        for (std::size_t pos = 0; pos < all.size();) {
            std::size_t eol = all.find_first_of("\r\n", pos);
            if (eol == std::string::npos)
                eol = all.size();
            if (eol > pos) {
                EXPECT_EQ(CheckHexLine(all.substr(pos, eol - pos), HexDataFormat::Words3FFF).Flags,
                          0u)
                    << all.substr(pos, eol - pos);
            }
            pos = all.find('\n', eol);
            pos = pos == std::string::npos ? all.size() : pos + 1;
        }
    }
    void undoOnce() { sci()(B::SCI_UNDO); }
};

TEST_F(RecordEditsTest, InDataTheCountAndTheMarksFollowTheMode) {
    startActive();
    openFile(makeFile("straddling.hex", kStraddling));
    search("3f", false);
    EXPECT_EQ(bar().countText(), qs("Совпадений: 3"));
    EXPECT_TRUE(marked(3));
    EXPECT_TRUE(marked(10));

    bar().inDataBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar().counting(); }));
    EXPECT_EQ(bar().countText(), qs("Совпадений: 1"));
    EXPECT_FALSE(bar().matchCaseBox()->isEnabled());
    EXPECT_FALSE(marked(3));
    EXPECT_FALSE(marked(10));
    EXPECT_TRUE(marked(13));
    EXPECT_TRUE(marked(14));
    EXPECT_EQ(sci()(B::SCI_GETSELECTIONSTART), 13);
    EXPECT_EQ(sci()(B::SCI_GETSELECTIONEND), 15);

    // Half a byte is no needle in the data: the reason, and no count.
    bar().findField()->setText("3f f");
    emit bar().findField()->textEdited(bar().findField()->text());
    EXPECT_EQ(bar().noteText(), qs(DataFindText::kNotBytes));
    EXPECT_EQ(bar().countText(), QString());
    EXPECT_FALSE(marked(13));

    bar().inDataBox()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar().counting(); }));
    EXPECT_TRUE(bar().matchCaseBox()->isEnabled());
    EXPECT_EQ(bar().countText(), qs("Совпадений: 0"));
}

TEST_F(RecordEditsTest, ReplaceAllInDataRewritesChecksumsInOneUndoStep) {
    startActive();
    const std::string path = assemble(kSource);
    ASSERT_FALSE(path.empty());
    openFile(path);
    const std::string original = fileBytes(path);
    ASSERT_EQ(text(), original);

    // A match that runs from the first record into the second.
    search("3412 5634", true, true);
    EXPECT_EQ(bar().countText(), qs("Совпадений: 1"));
    search("FF3F", true, true);
    EXPECT_EQ(bar().countText(), qs("Совпадений: 4"));
    bar().replaceField()->setText("00 00");
    EXPECT_EQ(bar().replaceAll(), 4u);
    EXPECT_EQ(bar().noteText(), qs("Заменено: 4"));
    expectEveryLineSound();
    EXPECT_EQ(DataFinder({0xFF, 0x3F}).count(text(), 0, text().size()), 0u);
    const auto changedImage = test::ImageOfHex(text());
    EXPECT_EQ(changedImage.bytes.at(0x10), 0x56); // the rest kept
    EXPECT_EQ(changedImage.bytes.at(0x12), 0x00);

    bar().findField()->setText("3412 5634");
    bar().replaceField()->setText("0102 0304");
    EXPECT_EQ(bar().replaceAll(), 1u);
    expectEveryLineSound();
    EXPECT_EQ(test::ImageOfHex(text()).bytes.at(0x0F), 0x02);
    EXPECT_EQ(test::ImageOfHex(text()).bytes.at(0x10), 0x03);

    undoOnce();
    undoOnce();
    EXPECT_EQ(text(), original);
}

TEST_F(RecordEditsTest, AReplacementOfAnotherLengthIsRefusedWithItsReason) {
    startActive();
    openFile(makeFile("straddling.hex", kStraddling));
    search("3F00", true, true);
    bar().replaceField()->setText("00");
    EXPECT_EQ(bar().replaceAll(), 0u);
    EXPECT_EQ(bar().noteText(),
              qs("Замена в данных должна быть той же длины: искомых байтов 2, байтов замены 1"));
    bar().replaceOne();
    EXPECT_EQ(bar().noteText(),
              qs("Замена в данных должна быть той же длины: искомых байтов 2, байтов замены 1"));
    EXPECT_EQ(text(), kStraddling);
    EXPECT_FALSE(sci()(B::SCI_GETMODIFY));
}

TEST_F(RecordEditsTest, ReplaceTakesTheSelectedDataMatchThenGoesOn) {
    startActive();
    const std::string path = assemble(kSource);
    ASSERT_FALSE(path.empty());
    openFile(path);
    search("FF3F", true, true);
    const long first = sci()(B::SCI_GETSELECTIONSTART);
    bar().replaceField()->setText("0100");
    bar().replaceOne();
    EXPECT_EQ(text().substr(std::size_t(first), 4), "0100");
    expectEveryLineSound();
    // The next match is selected.
    const long next = sci()(B::SCI_GETSELECTIONSTART);
    EXPECT_GT(next, first);
    EXPECT_EQ(text().substr(std::size_t(next), 4), "FF3F");
    undoOnce();
    EXPECT_EQ(text(), fileBytes(path));
}

TEST_F(RecordEditsTest, FixAllChecksumsSaysWhatItChangedAndUndoesInOneStep) {
    startActive();
    const std::string original = ":0400000001020304F3\n" // checksum should be F2
                                 ":04000400010G0304EE\n" // a bad digit: left
                                 ":0400080001020304EA\n" // good
                                 ":00000001FE\n";        // checksum should be FF
    openFile(makeFile("checksums.hex", original));
    prompts.answer(PromptAnswer::Ok);
    item(MenuCommand::FixAllChecksums)->trigger();
    const auto boxes = prompts.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Исправить все контрольные суммы");
    EXPECT_EQ(boxes[0].text, "Исправлено контрольных сумм: 2.\n"
                             "Строк с другими ошибками (оставлены как есть): 1.");
    EXPECT_EQ(text(), ":0400000001020304F2\n"
                      ":04000400010G0304EE\n"
                      ":0400080001020304EA\n"
                      ":00000001FF\n");
    undoOnce();
    EXPECT_EQ(text(), original);
    EXPECT_FALSE(sci()(B::SCI_GETMODIFY));
}

TEST_F(RecordEditsTest, NormaliseAsksKeepsTheMemoryAndUndoesInOneStep) {
    startActive();
    const std::string path = assemble(kSource);
    ASSERT_FALSE(path.empty());
    // Lower case, and records of 8 bytes, as another tool might have written the same program.
    const std::string original = Normalise(fileBytes(path), {LineEndStyle::CrLf, 8}).text;
    std::string lower = original;
    for (char& c : lower)
        if (c >= 'A' && c <= 'F')
            c = char(c - 'A' + 'a');
    openFile(makeFile("lower.hex", lower));

    // Cancelled: nothing changes and nothing more is said.
    prompts.cancelOptions();
    item(MenuCommand::Normalise)->trigger();
    ASSERT_EQ(prompts.optionBoxes().size(), 1u);
    const OptionsRequest asked = prompts.optionBoxes()[0];
    EXPECT_EQ(asked.title, "Привести к стандартному виду");
    ASSERT_EQ(asked.groups.size(), 2u);
    EXPECT_EQ(asked.groups[0].chosen, 0); // the file's CR LF
    EXPECT_EQ(asked.groups[1].options,
              (std::vector<std::string>{"оставить как есть", "по 16 байт", "по 32 байта"}));
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(text(), lower);

    prompts.pickOptions({1, 1}).answer(PromptAnswer::Ok);
    item(MenuCommand::Normalise)->trigger();
    EXPECT_EQ(text().find('\r'), std::string::npos);
    EXPECT_EQ(text().find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(test::ImageOfHex(text()), test::ImageOfHex(lower));
    // gpasm's own layout again, but for the line ends.
    EXPECT_EQ(text(), Normalise(fileBytes(path), {LineEndStyle::Lf, 0}).text);
    expectEveryLineSound();
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].title, "Привести к стандартному виду");
    EXPECT_EQ(prompts.messages()[0].text.rfind("Изменено строк: ", 0), 0u)
        << prompts.messages()[0].text;
    undoOnce();
    EXPECT_EQ(text(), lower);
}

TEST(OptionsBox, ShowsEachGroupAndReturnsTheChoices) {
    OptionsRequest request;
    request.title = "Привести к стандартному виду";
    request.groups = {{"Концы строк", {"CR LF (Windows)", "LF (Linux)"}, 1},
                      {"Записи данных", {"оставить как есть", "по 16 байт", "по 32 байта"}, 0}};
    OptionsBox box(request, nullptr);
    ASSERT_EQ(box.groups().size(), 2);
    EXPECT_EQ(box.groups()[1][2]->text(), qs("по 32 байта"));
    EXPECT_EQ(box.chosen(), (std::vector<int>{1, 0}));
    // A choice in one group leaves the other as it was.
    box.groups()[1][2]->click();
    EXPECT_EQ(box.chosen(), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace kalvo
