// The A-Z strip driven with the mouse on the offscreen platform.
#include "ui/SectionIndexView.h"

#include "support/AccessibleTree.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shows the strip at its preferred size and sends mouse events directly to it, so a test can use
// heights outside the widget.
class SectionIndexViewGuiTest : public ::testing::Test {
protected:
    SectionIndexView view;
    QStringList reported;

    void SetUp() override {
        view.setOnSelect([this](const QString& letter) { reported << letter; });
        view.resize(view.sizeHint());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    static double rowTop(int row) { return 4 + 14.0 * row; }
    void press(double y) { send(QEvent::MouseButtonPress, y, Qt::LeftButton); }
    // Reports the left button as held even when no press came before.
    void move(double y) { send(QEvent::MouseMove, y, Qt::LeftButton); }
    // In Qt, the buttons of a release event no longer include the one let go.
    void release(double y) { send(QEvent::MouseButtonRelease, y, Qt::NoButton); }
    void send(QEvent::Type type, double y, Qt::MouseButtons buttons) {
        const QPointF at(10, y);
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
};

TEST_F(SectionIndexViewGuiTest, EachLetterIsAButtonThatAScreenReaderCanPress) {
    // B is row 1 and M row 12, so A at row 0 is one of the disabled letters.
    view.setAvailableLetters({"B", "M"});
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->text(QAccessible::Name).isEmpty());
    const QList<QAccessibleInterface*> letters = AccessibleTree::children(strip);
    ASSERT_EQ(letters.size(), 27);
    EXPECT_EQ(letters[0]->role(), QAccessible::Button);
    EXPECT_EQ(letters[0]->text(QAccessible::Name), "A");
    EXPECT_EQ(letters[26]->text(QAccessible::Name), "#");
    EXPECT_TRUE(letters[0]->state().disabled) << "a letter the list lacks";
    EXPECT_FALSE(letters[1]->state().disabled);
    // Accessible rectangles are in screen coordinates and rowCenter() is in the widget's, hence
    // the mapping.
    EXPECT_TRUE(letters[12]->rect().contains(view.mapToGlobal(view.rowCenter(12))));
    EXPECT_EQ(letters[12]->rect().height(), SectionIndexView::rowHeight);
    AccessibleTree::doAction(letters[12], QAccessibleActionInterface::pressAction());
    // A is disabled, so this press must add nothing after M.
    AccessibleTree::doAction(letters[0], QAccessibleActionInterface::pressAction());
    EXPECT_EQ(reported, QStringList{"M"});
}

TEST_F(SectionIndexViewGuiTest, TheStripIsTwentySevenRowsOfThirteenWithInsets) {
    // 27 rows of 13 px with 26 gaps of 1 px and two insets of 4 px make 385 px, which gives the 14
    // px step from row to row.
    EXPECT_EQ(view.sizeHint(), QSize(2 + 16 + 2 + 4, 4 + 27 * 13 + 26 + 4));
    EXPECT_EQ(view.rowCenter(0).y(), 4 + 6);
    // 4 + 364 + 6 = 374; the 6 is half of 13, rounded down.
    EXPECT_EQ(view.rowCenter(26).y(), 4 + 26 * 14 + 6);
}

TEST_F(SectionIndexViewGuiTest, ADragReportsEachAvailableLetterOnceAndPassesOverFadedOnes) {
    view.setAvailableLetters({"A", "C", "D", "Y", "#"});
    press(rowTop(0) + 2);
    EXPECT_TRUE(view.isDragging());
    move(rowTop(0) + 8); // still on A
    move(rowTop(1) + 5); // B is faded: the highlight stays on A
    EXPECT_EQ(view.hoveredLetter(), "A");
    move(rowTop(2) + 5);
    move(rowTop(3) + 5);
    // C is reported a second time because D came in between; only staying on the same letter is
    // silent.
    move(rowTop(2) + 1);
    EXPECT_EQ(reported, (QStringList{"A", "C", "D", "C"}));
    release(rowTop(2) + 1);
    EXPECT_FALSE(view.isDragging());
    EXPECT_FALSE(view.hoveredLetter().has_value());

    reported.clear();
    // Y's row covers 340 to 352, so 353 is the gap pixel below it, and (353 - 4) / 14 still rounds
    // down to row 24.
    press(rowTop(24) + 13); // in the gap under Y: still Y
    move(-40);              // above the strip: A
    move(2000);             // below it: #
    release(2000);
    EXPECT_EQ(reported, (QStringList{"Y", "A", "#"}));

    // A move without a press reports nothing; the same letter is reported again in a new click.
    reported.clear();
    // The event claims a held left button, so it is the press received earlier, not the button
    // state, that has to start a drag.
    move(rowTop(0));
    press(rowTop(0));
    release(rowTop(0));
    press(rowTop(0));
    release(rowTop(0));
    EXPECT_EQ(reported, (QStringList{"A", "A"}));
}

TEST_F(SectionIndexViewGuiTest, NothingIsReportedForFadedLettersOrAnEmptySet) {
    // The signal is recorded beside the callback set in SetUp(), as both must tell of the same
    // letters.
    QStringList signalled;
    QObject::connect(&view, &SectionIndexView::letterSelected, [&](const QString& l) { signalled << l; });
    view.setAvailableLetters({});
    for (int row = 0; row < 27; ++row) {
        press(rowTop(row) + 3);
        // A press starts a drag even when there is no letter to report.
        EXPECT_TRUE(view.isDragging());
        release(rowTop(row) + 3);
    }
    view.setAvailableLetters({"K"});
    press(rowTop(9) + 3); // J
    release(rowTop(9) + 3);
    EXPECT_TRUE(reported.isEmpty());
    // Row 9 starts at 130, so this is 144, the first pixel of row 10.
    press(rowTop(9) + 14); // the top of K
    EXPECT_EQ(reported, QStringList{"K"});
    EXPECT_EQ(signalled, QStringList{"K"});
}

} // namespace
