/*
 * Runs Toast against the real clock on a 600x400 page, to tell showText, where a new text restarts
 * the two seconds, from showTextClearedOnItsOwn, where each text keeps its own clearing time.
 */
#include "support/Polling.h"
#include "ui/Toast.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(ToastGuiTest, OneLineOverTheBottomClearedTwoSecondsAfterTheLastText) {
    QWidget page;
    page.resize(600, 400);
    page.show();
    Toast toast(&page);
    toast.showText("3 tracks added to queue");
    EXPECT_TRUE(toast.isVisible());
    EXPECT_GT(toast.geometry().top(), 300);
    EXPECT_LE(toast.geometry().bottom(), 400);
    Polling::runFor(1200);
    toast.showText("<b>1</b> track will play next"); // a newer text waits its own 2 s
    EXPECT_EQ(toast.text(), "<b>1</b> track will play next");
    EXPECT_EQ(toast.textFormat(), Qt::PlainText);
    // Now 2.4 s after the first text but 1.2 s after the second, so a toast still visible proves
    // the wait restarted; the next step passes 3.2 s, when it is due.
    Polling::runFor(1200);
    EXPECT_TRUE(toast.isVisible());
    Polling::runFor(1000);
    EXPECT_FALSE(toast.isVisible());
    EXPECT_TRUE(toast.text().isEmpty());
}

TEST(ToastGuiTest, EachConfirmationClearsOnItsOwnScheduleWhenAskedTo) {
    QWidget page;
    page.resize(600, 400);
    page.show();
    Toast toast(&page);
    toast.showTextClearedOnItsOwn("5 tracks added to queue");
    Polling::runFor(1000);
    toast.showTextClearedOnItsOwn("1 track will play next");
    EXPECT_EQ(toast.text(), "1 track will play next");
    // The first press's clearing, 2.0 s after it, removes the second text early.
    Polling::runFor(1150);
    // At 2.15 s the second text has had only 1.15 s; a restarted wait would have kept it until 3
    // s.
    EXPECT_FALSE(toast.isVisible());
    EXPECT_TRUE(toast.text().isEmpty());
}
