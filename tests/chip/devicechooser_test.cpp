// The document's device chosen from the list, kept with its file across sessions in a file of
// its own, the memory-map panel's shown state kept, another data folder named in the
// preferences, and that file unreadable or unwritable for real.
#include "app/caretplacefield.h"
#include "app/livestate.h"
#include "chip/chipkeeper.h"
#include "chip/configplace.h"
#include "chip/devicechooser.h"
#include "chip/memorymappanel.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "hexrecord.h"
#include "pic/devicedata.h"
#include "prefswindow/devicefolderfield.h"
#include "prefswindow/preferenceswindow.h"
#include "windowfixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::qs;
using test::record;

constexpr const char* kGuessTail = " (предположение: названо в комментарии файла)";

// A 16F877A program with its configuration word and no comment naming the part.
std::string program(const std::string& comment = "") {
    return comment + record(0, 0x0000, {0x8A, 0x01, 0x00, 0x28}) + record(0, 0x400E, {0x72, 0x3F}) +
           ":00000001FF\n";
}

// The list's index of a device: the first item is the guess from the file's comment.
int listIndex(const std::string& key) {
    const auto& keys = CurrentDeviceLibrary()->keys();
    const auto at = std::find(keys.begin(), keys.end(), key);
    EXPECT_NE(at, keys.end()) << key;
    return static_cast<int>(at - keys.begin()) + 1;
}

class DeviceChooserTest : public test::WindowTest {
protected:
    void TearDown() override {
        if (PreferencesWindow* w = PreferencesWindow::instance())
            delete w;
        UseDeviceDataFolder({}); // the data in use is the program's, not the session's
    }
    MemoryMapPanel& panel() { return window().memoryMap(); }
    QString label() { return panel().deviceLabel()->text(); }
    void showPanel() {
        if (!panel().isVisible())
            panel().toggleViewAction()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel().isVisible(); }));
    }
    bool labelIs(const std::string& text) {
        return QTest::qWaitFor([&] { return label() == qs(text); }, 3000);
    }
    void choose(int index) {
        prompts.pickFromList(index);
        QTest::mouseClick(panel().chooseButton(), Qt::LeftButton);
    }
    void restart() {
        ASSERT_TRUE(session->requestExit());
        session.reset();
        startActive();
    }
    std::string chipFile() { return test::ReadBytes(chipSettings); }
};

TEST_F(DeviceChooserTest, AChosenDeviceIsNoGuessAndStaysWithItsFileAcrossSessions) {
    const std::string file = makeFile("board.hex", program());
    startActive();
    ASSERT_TRUE(window().documents().OpenDocument(file));
    showPanel();
    EXPECT_TRUE(labelIs("Устройство не определено: выберите его или назовите в комментарии файла "
                        "(например, «; PIC16F877A»)"))
        << label().toStdString();

    choose(listIndex("16f877a"));
    ASSERT_EQ(prompts.listBoxes().size(), 1u);
    const ListRequest asked = prompts.listBoxes().front();
    EXPECT_EQ(asked.title, "Устройство документа");
    EXPECT_EQ(asked.items.front(), "По комментарию файла (предположение)");
    EXPECT_EQ(asked.current, 0) << "nothing chosen yet: the guess";
    EXPECT_EQ(asked.items[static_cast<size_t>(listIndex("18f452"))], "PIC18F452");
    EXPECT_TRUE(labelIs("Устройство: PIC16F877A")) << label().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().map().has_value() && !panel().building(); }));
    EXPECT_TRUE(panel().map()->outside.empty());
    // The caret field names the settings, with no question mark.
    sci()(B::SCI_GOTOPOS, std::uintptr_t(sci()(B::SCI_POSITIONFROMLINE, 1) + 9));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window().caretPlace().label()->text().contains(
            QStringLiteral("PIC16F877A CONFIG: FOSC=HS"));
    })) << window().caretPlace().label()->text().toStdString();
    EXPECT_NE(chipFile().find("16f877a=" + file + "\n"), std::string::npos) << chipFile();
    EXPECT_NE(chipFile().find("MemoryMapShown=1"), std::string::npos) << chipFile();
    EXPECT_EQ(test::ReadBytes(settings).find("16f877a"), std::string::npos)
        << "the settings file keeps its own format";

    // The next session shows the panel again and knows the file's device.
    restart();
    EXPECT_TRUE(panel().isVisible());
    ASSERT_TRUE(window().documents().OpenDocument(file));
    EXPECT_TRUE(labelIs("Устройство: PIC16F877A")) << label().toStdString();
    choose(listIndex("16f877a")); // the list opens on the choice
    EXPECT_EQ(prompts.listBoxes().back().current, listIndex("16f877a"));

    // Hidden, it stays hidden.
    QTest::keyClick(editor(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel().isVisible(); }));
    restart();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DeviceChooserTest, TheGuessComesBackAndANewNameTakesTheChoiceAlong) {
    const std::string file = makeFile("guess.hex", program("; PIC16F628A\n"));
    startActive();
    ASSERT_TRUE(window().documents().OpenDocument(file));
    showPanel();
    EXPECT_TRUE(labelIs(std::string("Устройство: PIC16F628A") + kGuessTail));
    choose(listIndex("16f877a"));
    EXPECT_TRUE(labelIs("Устройство: PIC16F877A"));
    // Saved under another name: the new file has the choice, the old one keeps its own.
    const std::string copy = dir.file("copy.hex");
    prompts.chooseFiles({copy});
    ASSERT_TRUE(window().documents().SaveDocumentAs());
    window().liveState().refresh(true);
    EXPECT_NE(chipFile().find("16f877a=" + copy + "\n"), std::string::npos) << chipFile();
    EXPECT_NE(chipFile().find("16f877a=" + file + "\n"), std::string::npos) << chipFile();
    // Back to the comment: the file is forgotten and the guess shown again.
    choose(0);
    EXPECT_TRUE(labelIs(std::string("Устройство: PIC16F628A") + kGuessTail));
    EXPECT_EQ(chipFile().find(copy), std::string::npos) << chipFile();
    // Cancelled: nothing changes.
    prompts.cancelList();
    QTest::mouseClick(panel().chooseButton(), Qt::LeftButton);
    EXPECT_TRUE(labelIs(std::string("Устройство: PIC16F628A") + kGuessTail));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DeviceChooserTest, AFileThatCannotBeReadIsSaidOnceAndNeverWrittenOver) {
    ASSERT_EQ(::mkfifo(chipSettings.c_str(), 0600), 0);
    prompts.answer(PromptAnswer::Ok);
    startActive(); // a FIFO without a writer must not stop the start
    ASSERT_EQ(prompts.messages().size(), 1u);
    const MessageRequest box = prompts.messages().front();
    EXPECT_EQ(box.title, "Устройства PIC");
    EXPECT_EQ(box.text, "Не удалось прочитать файл " + chipSettings +
                            ": не обычный файл.\nВыбор устройств и папки их данных действует "
                            "до выхода из программы.");
    showPanel();
    sci().ptr(B::SCI_SETTEXT, 0, program().c_str());
    choose(listIndex("16f84a"));
    EXPECT_TRUE(labelIs("Устройство: PIC16F84A")) << "the choice holds for the session";
    struct stat st {};
    ASSERT_EQ(::stat(chipSettings.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(prompts.messages().size(), 1u);
}

TEST_F(DeviceChooserTest, AFailedWriteIsSaidOnceAndTheChoicesHoldForTheSession) {
    // The file's folder cannot be made: a plain file stands in its place (as root too).
    ASSERT_TRUE(test::WriteBytes(dir.file("plain"), "x"));
    chipSettings = dir.file("plain/kalvo/chip.ini");
    const std::string a = makeFile("a.hex", program());
    startActive();
    ASSERT_TRUE(window().documents().OpenDocument(a));
    prompts.answer(PromptAnswer::Ok);
    showPanel(); // the first write, refused
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages().front().text,
              "Не удалось сохранить файл " + chipSettings +
                  ": Not a directory.\nВыбор устройств и папки их данных действует до выхода из "
                  "программы.");
    choose(listIndex("16f877a"));
    EXPECT_TRUE(labelIs("Устройство: PIC16F877A"));
    EXPECT_EQ(prompts.messages().size(), 1u) << "one box, not one per change";
}

TEST_F(DeviceChooserTest, AnotherDataFolderNamedInThePreferences) {
    // A folder with one device only, and one without any.
    const std::filesystem::path mine = dir.file("mydata");
    std::filesystem::create_directories(mine / "header");
    std::filesystem::create_directories(mine / "lkr");
    std::filesystem::copy_file("/usr/share/gputils/header/p16f84a.inc",
                               mine / "header" / "p16f84a.inc");
    std::filesystem::copy_file("/usr/share/gputils/lkr/16f84a_g.lkr",
                               mine / "lkr" / "16f84a_g.lkr");
    const std::string empty = dir.file("empty");
    std::filesystem::create_directories(empty);

    startActive();
    sci().ptr(B::SCI_SETTEXT, 0, program("; PIC16F877A\n").c_str());
    sci()(B::SCI_SETSAVEPOINT); // the session ends without a question
    showPanel();
    EXPECT_TRUE(labelIs(std::string("Устройство: PIC16F877A") + kGuessTail));

    window().dispatcher().dispatch(MenuCommand::Preferences);
    PreferencesWindow* prefs = PreferencesWindow::instance();
    ASSERT_NE(prefs, nullptr);
    auto* field = prefs->findChild<DeviceFolderField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->edit()->text(), QString());
    EXPECT_TRUE(field->status()->text().startsWith(QStringLiteral("Устройств в папке: ")))
        << field->status()->text().toStdString();
    // Chosen through the folder dialog.
    prompts.chooseFiles({empty});
    QTest::mouseClick(field->browseButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.fileDialogs().size(), 1u);
    EXPECT_EQ(prompts.fileDialogs().front().kind, FileDialogKind::Folder);
    EXPECT_EQ(field->edit()->text(), qs(empty));
    const std::string noData = "Нет данных об устройствах PIC: в папке " + empty +
                               " нет файлов устройств (header/*.inc, lkr/*.lkr). Их "
                               "устанавливает пакет Debian gputils: sudo apt install gputils";
    EXPECT_EQ(field->status()->text(), qs(noData));
    prefs->ApplyPreferences();
    EXPECT_TRUE(labelIs(noData)) << label().toStdString();
    EXPECT_NE(chipFile().find("DataFolder=" + empty + "\n"), std::string::npos) << chipFile();
    // Without data the list cannot be offered: the box says where to get it.
    prompts.answer(PromptAnswer::Ok);
    QTest::mouseClick(panel().chooseButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages().front().text, noData);
    EXPECT_TRUE(prompts.listBoxes().empty());

    // Typed by hand, with a trailing slash.
    field->edit()->setText(QString::fromStdString(mine.string() + "/"));
    prefs->ApplyPreferences();
    EXPECT_EQ(CurrentDeviceLibrary()->folder(), mine.string());
    EXPECT_TRUE(labelIs("Устройство не определено: выберите его или назовите в комментарии файла "
                        "(например, «; PIC16F877A»)"))
        << "16F877A is not in that folder: " << label().toStdString();
    prompts.pickFromList(1);
    QTest::mouseClick(panel().chooseButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.listBoxes().size(), 1u);
    EXPECT_EQ(prompts.listBoxes().front().items,
              (std::vector<std::string>{"По комментарию файла (предположение)", "PIC16F84A"}));
    EXPECT_TRUE(labelIs("Устройство: PIC16F84A"));

    // The next session reads its data from that folder; emptied, the default comes back.
    delete prefs;
    restart();
    EXPECT_EQ(CurrentDeviceLibrary()->folder(), mine.string());
    window().dispatcher().dispatch(MenuCommand::Preferences);
    field = PreferencesWindow::instance()->findChild<DeviceFolderField*>();
    EXPECT_EQ(field->edit()->text(), qs(mine.string()));
    field->edit()->clear();
    PreferencesWindow::instance()->ApplyPreferences();
    EXPECT_EQ(CurrentDeviceLibrary()->folder(), std::string(DeviceText::kDefaultFolder));
    EXPECT_EQ(chipFile().find("DataFolder="), std::string::npos) << chipFile();
}

// gpasm writes an enhanced mid-range part's configuration words with the two unused top bits
// set (0xFFE4); chosen for the file, the words are decoded and the top bits said apart.
TEST_F(DeviceChooserTest, AGpasmEnhancedMidRangeBuildIsDecodedWithItsTopBitsSaid) {
    const std::string source =
        makeFile("e16.asm", "    list p=16f1827\n"
                            "    #include <p16f1827.inc>\n"
                            "    __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF\n"
                            "    __config _CONFIG2, _LVP_OFF\n"
                            "    org 0\n"
                            "    goto 0\n"
                            "    end\n");
    const std::string built = dir.file("e16.hex");
    QProcess gpasm;
    gpasm.start("gpasm", QStringList{"-q", "-o", qs(built), qs(source)});
    ASSERT_TRUE(gpasm.waitForFinished(30000) && gpasm.exitStatus() == QProcess::NormalExit &&
                gpasm.exitCode() == 0)
        << "gpasm (Debian gputils) did not build the file";
    startActive();
    ASSERT_TRUE(window().documents().OpenDocument(built));
    showPanel();
    choose(listIndex("16f1827"));
    EXPECT_TRUE(labelIs("Устройство: PIC16F1827"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().map().has_value() && !panel().building(); }));
    QTreeWidgetItem* config = nullptr;
    for (int k = 0; k < panel().tree()->topLevelItemCount(); ++k)
        if (panel().tree()->topLevelItem(k)->text(0) == QStringLiteral("Конфигурация"))
            config = panel().tree()->topLevelItem(k);
    ASSERT_NE(config, nullptr);
    ASSERT_GE(config->childCount(), 1);
    QTreeWidgetItem* first = config->child(0);
    EXPECT_EQ(first->text(0), QStringLiteral("CONFIG1 0x8007 = 0xFFE4"));
    QStringList lines;
    for (int k = 0; k < first->childCount(); ++k)
        lines << first->child(k)->text(0);
    EXPECT_EQ(
        lines.value(0),
        QStringLiteral("биты 0xC000 выше 14-битного слова: в микроконтроллер не записываются"));
    EXPECT_TRUE(lines.contains(QStringLiteral("FOSC = INTOSC (INTOSC oscillator: I/O function on "
                                              "CLKIN pin)")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("WDTE = OFF (WDT disabled)")))
        << lines.join('|').toStdString();
}

TEST_F(DeviceChooserTest, ADeviceWhoseDataIsDamagedIsRefusedWithItsReason) {
    const std::filesystem::path mine = dir.file("damaged");
    std::filesystem::create_directories(mine / "header");
    std::filesystem::create_directories(mine / "lkr");
    ASSERT_TRUE(test::WriteBytes((mine / "header" / "p16f84a.inc").string(), "garbage\n"));
    ASSERT_TRUE(test::WriteBytes((mine / "lkr" / "16f84a_g.lkr").string(), "garbage\n"));
    startActive();
    window().chipKeeper().setDataFolder(mine.string());
    sci().ptr(B::SCI_SETTEXT, 0, program().c_str());
    showPanel();
    prompts.pickFromList(1).answer(PromptAnswer::Ok);
    QTest::mouseClick(panel().chooseButton(), Qt::LeftButton);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages().front().title, "Устройство документа");
    EXPECT_TRUE(prompts.messages().front().text.starts_with("Данные устройства недоступны: "))
        << prompts.messages().front().text;
    EXPECT_TRUE(DocumentDevice::of(editor())->chosen().empty());
}

} // namespace
} // namespace kalvo
