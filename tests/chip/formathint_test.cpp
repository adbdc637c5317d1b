// The format hint bar above the editor: offered when the addresses ask for the other data
// format, switching it re-marks the documents, hiding it lasts until the text changes.
#include "chip/formathintbar.h"
#include "hex/hexstyling.h"
#include "windowfixture.h"

#include <QLabel>
#include <QPushButton>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// PIC18: program words above 0x3FFF and a configuration byte at 0x300001.
const char* const kPic18 = ":020000040000FA\n"
                           ":04000000FFFF12EFFD\n"
                           ":020000040030CA\n"
                           ":0100010022DC\n"
                           ":00000001FF\n";
// Mid-range: a configuration word at byte 0x400E.
const char* const kMidRange = ":020000000000FE\n"
                              ":02400E00723FFF\n"
                              ":00000001FF\n";

class FormatHintTest : public test::WindowTest {
protected:
    FormatHintBar* bar() { return window().findChild<FormatHintBar*>(); }
    bool barShown(bool shown) {
        return QTest::qWaitFor([&] { return bar()->isVisible() == shown; }, 2000);
    }
    QString barText() { return bar()->findChild<QLabel*>()->text(); }
    void setText(const char* text) { sci().ptr(B::SCI_SETTEXT, 0, text); }
    bool lineMarked(int line) {
        return (sci()(B::SCI_MARKERGET, std::uintptr_t(line)) & kErrorMarkerMask) != 0;
    }
    Preferences& prefs() { return session->preferences(); }
};

TEST_F(FormatHintTest, OffersTheFormatTheAddressesAskForAndSwitchingReMarks) {
    startActive();
    ASSERT_TRUE(bar());
    ASSERT_EQ(prefs().HEX_DataFormat, 0);
    EXPECT_FALSE(bar()->isVisible());

    setText(kPic18);
    ASSERT_TRUE(barShown(true));
    EXPECT_EQ(barText(), test::qs(FormatHintText::kWide));
    EXPECT_EQ(bar()->switchButton()->text(), test::qs(FormatHintText::kToWide));
    // Words above 0x3FFF are bad 14-bit words until the switch.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineMarked(1); }, 2000));

    QTest::mouseClick(bar()->switchButton(), Qt::LeftButton);
    EXPECT_EQ(prefs().HEX_DataFormat, 1);
    EXPECT_TRUE(barShown(false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lineMarked(1); }, 2000));

    // The reverse: a 14-bit configuration word and nothing of PIC18 under FFFF.
    setText(kMidRange);
    ASSERT_TRUE(barShown(true));
    EXPECT_EQ(barText(), test::qs(FormatHintText::kNarrow));
    QTest::mouseClick(bar()->switchButton(), Qt::LeftButton);
    EXPECT_EQ(prefs().HEX_DataFormat, 0);
    EXPECT_TRUE(barShown(false));
}

TEST_F(FormatHintTest, HiddenByHandUntilTheTextChangesAndNeverForAPlainFile) {
    startActive();
    setText(":0400000001020304F2\n:00000001FF\n"); // nothing tells the family
    QTest::qWait(50);
    EXPECT_FALSE(bar()->isVisible());

    setText(kPic18);
    ASSERT_TRUE(barShown(true));
    QPushButton* close = nullptr;
    for (QPushButton* b : bar()->findChildren<QPushButton*>())
        if (b->text() == test::qs(FormatHintText::kClose))
            close = b;
    ASSERT_TRUE(close);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(bar()->isVisible());
    sci()(B::SCI_GOTOPOS, 3); // a caret move is no change of the text
    QTest::qWait(50);
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_EQ(prefs().HEX_DataFormat, 0);

    sci()(B::SCI_DOCUMENTEND);
    sci().ptr(B::SCI_REPLACESEL, 0, "\n");
    EXPECT_TRUE(barShown(true));
}

} // namespace
} // namespace kalvo
