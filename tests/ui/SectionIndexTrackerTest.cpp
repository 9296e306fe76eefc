/*
 * Feeds pointer heights straight to a SectionIndexTracker, with no widget, and checks the letter
 * reported, the letter highlighted and the dragging state. A letter is reported when the pointer
 * reaches an available one other than the highlighted one; release() clears both states, so the
 * next drag starts afresh.
 */
#include "ui/SectionIndexTracker.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rows start 4 px down and are 14 px apart, so row 24 starts at 4 + 336 = 340.
double rowTop(int row) {
    return 4 + 14.0 * row;
}

// Does not release at the end, so a second call continues the same drag.
QStringList drag(SectionIndexTracker& tracker, const QList<double>& ys, const QSet<QString>& available) {
    QStringList reported;
    for (double y : ys) {
        if (const auto letter = tracker.pointerAt(y, available)) {
            reported.append(*letter);
        }
    }
    return reported;
}

TEST(SectionIndexTrackerTest, RowsAreClampedIntoTheStrip) {
    EXPECT_EQ(SectionIndexTracker::letters().size(), 27);
    EXPECT_EQ(SectionIndexTracker::letters().last(), "#");
    struct Case {
        double y;
        const char* letter;
    };
    // 17.9 is 13.9 px into the strip and still row 0, while 18 is 14 px in and starts row 1. NaN
    // fails every ordered comparison, so a plain range check would not catch it.
    for (const Case& c :
         {Case{-50, "A"}, Case{0, "A"}, Case{4, "A"}, Case{17.9, "A"}, Case{18, "B"}, Case{rowTop(24), "Y"},
          Case{rowTop(24) + 13, "Y"}, Case{rowTop(26), "#"}, Case{5000, "#"}, Case{std::nan(""), "A"}}) {
        EXPECT_EQ(SectionIndexTracker::letters().at(SectionIndexTracker::rowAt(c.y)), c.letter) << c.y;
    }
}

TEST(SectionIndexTrackerTest, EachAvailableLetterIsReportedOnceAndUnavailableOnesArePassedOver) {
    const QSet<QString> available{"A", "C", "D", "#"};
    SectionIndexTracker tracker;
    // From A over the greyed B to C: B keeps A highlighted.
    EXPECT_EQ(drag(tracker, {rowTop(0), rowTop(0) + 3, rowTop(1)}, available), (QStringList{"A"}));
    EXPECT_EQ(tracker.hoveredLetter(), "A");
    EXPECT_EQ(drag(tracker, {rowTop(2), rowTop(3), rowTop(2)}, available), (QStringList{"C", "D", "C"}));
    EXPECT_TRUE(tracker.isDragging());
    tracker.release();
    EXPECT_FALSE(tracker.isDragging());
    EXPECT_FALSE(tracker.hoveredLetter().has_value());
    // Below the strip is "#".
    EXPECT_EQ(drag(tracker, {9999}, available), (QStringList{"#"}));
}

TEST(SectionIndexTrackerTest, AGreyedLetterOrAnEmptySetReportsNothing) {
    SectionIndexTracker tracker;
    EXPECT_TRUE(drag(tracker, {rowTop(1)}, {"A"}).isEmpty());
    EXPECT_TRUE(tracker.isDragging()); // the background shows while the button is held
    tracker.release();
    EXPECT_TRUE(drag(tracker, {rowTop(0), rowTop(5), rowTop(26)}, {}).isEmpty());
}

} // namespace
