// The list box behind Prompts::chooseFromList: what the search field lets through, the keys in
// it, and the answer of the real modal box.
#include "ui/listbox.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kalvo {
namespace {

// One filter check: the item text, the typed filter and whether the item should stay shown.
struct MatchCase {
    const char* item;
    const char* filter;
    bool matches;
};

class ListMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ListMatch, EveryWordOfTheFilterIsFoundCaseAside) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(ListItemMatches(QString::fromUtf8(c.item), QString::fromUtf8(c.filter)), c.matches)
        << c.item << " / " << c.filter;
}

// Each word of the filter must be found, so "16f877a 18f" fails on "18f", and "pf452" fails
// against PIC18F452. The last case checks Cyrillic case folding.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListMatch,
    ::testing::Values(MatchCase{"PIC16F877A", "", true}, MatchCase{"PIC16F877A", "16f877", true},
                      MatchCase{"PIC16F877A", "pic16F877A", true},
                      MatchCase{"PIC16F877A", "p16f877a", true}, // the assembler's spelling
                      MatchCase{"PIC16F877A", "  16f  877a ", true},
                      MatchCase{"PIC16F877A", "16f877a 18f", false},
                      MatchCase{"PIC16F877A", "p", true}, // a lone letter is only a letter
                      MatchCase{"PIC18F452", "pf452", false},
                      MatchCase{"По комментарию файла", "КОММЕНТ", true}));

// The item indexes used below: 0 the long comment entry (the widest text), 2 PIC16F877A, 3
// PIC16F877, 4 PIC18F452; current starts at 0.
ListRequest devices() {
    ListRequest r;
    r.title = "Устройство документа";
    r.label = "Найти устройство:";
    r.items = {"По комментарию файла (предположение), если назван", "PIC16F628A", "PIC16F877A",
               "PIC16F877", "PIC18F452"};
    r.current = 0;
    return r;
}

TEST(ListBoxTest, NarrowsAsTypedKeepingAChoiceStillShown) {
    ListBox box(devices(), nullptr);
    EXPECT_EQ(box.chosen(), 0);
    auto* clear = box.search()->findChild<QToolButton*>();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->accessibleName(), QStringLiteral("Очистить")) << "a screen reader names it";
    // "16f87" hides items 0, 1 and 4, so the choice moves to index 2, the first still shown.
    QTest::keyClicks(box.search(), "16f87");
    EXPECT_TRUE(box.list()->item(0)->isHidden());
    EXPECT_FALSE(box.list()->item(2)->isHidden());
    EXPECT_EQ(box.chosen(), 2) << "the first one shown";
    QTest::keyClick(box.search(), Qt::Key_Down); // the keys move in the list from the field
    EXPECT_EQ(box.chosen(), 3);
    // Both 877 items still match "16f877", so the choice made with Down stays on 3.
    QTest::keyClick(box.search(), Qt::Key_7); // "16f877": 877 stays chosen
    EXPECT_EQ(box.chosen(), 3);
    // "16f877zz" matches nothing, so nothing can be chosen.
    QTest::keyClicks(box.search(), "zz");
    EXPECT_EQ(box.chosen(), -1);
    auto* ok = box.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("ОК"));
    EXPECT_FALSE(ok->isEnabled()) << "nothing shown, nothing to take";
    // With the filter cleared every item shows again and OK is enabled.
    box.search()->clear();
    EXPECT_TRUE(ok->isEnabled());
}

TEST(ListBoxTest, EnterInTheSearchFieldTakesTheItemShownAndEscapeCancels) {
    QtPrompts prompts;
    // The zero-delay timer fires inside the modal loop that chooseFromList starts below, then
    // waits until the box is the active modal widget.
    QTimer::singleShot(0, [] {
        ListBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = qobject_cast<ListBox*>(QApplication::activeModalWidget());
            return box != nullptr;
        }));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Устройство документа"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->search()->hasFocus(); }));
        const QListWidget* list = box->list();
        EXPECT_GE(list->viewport()->width(),
                  list->fontMetrics().horizontalAdvance(list->item(0)->text()))
            << "the longest item is seen whole";
        // Only PIC18F452, index 4, matches "p18f", so Return takes it.
        QTest::keyClicks(box->search(), "p18f");
        QTest::keyClick(box->search(), Qt::Key_Return);
    });
    EXPECT_EQ(prompts.chooseFromList(devices()), std::optional<int>(4));

    QTimer::singleShot(0, [] {
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()); }));
        // Escape goes to whatever modal widget is up and must give the cancelled answer.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(prompts.chooseFromList(devices()), std::nullopt);
}

} // namespace
} // namespace kalvo
