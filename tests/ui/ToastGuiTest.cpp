#include "ui/Toast.h"

#include <QApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace

TEST(ToastGuiTest, OneLineOverTheBottomClearedTwoSecondsAfterTheLastText) {
    QWidget page;
    page.resize(600, 400);
    page.show();
    Toast toast(&page);
    toast.showText("3 tracks added to queue");
    EXPECT_TRUE(toast.isVisible());
    EXPECT_GT(toast.geometry().top(), 300);
    EXPECT_LE(toast.geometry().bottom(), 400);
    spin(1200);
    toast.showText("<b>1</b> track will play next"); // a newer text waits its own 2 s
    EXPECT_EQ(toast.text(), "<b>1</b> track will play next");
    EXPECT_EQ(toast.textFormat(), Qt::PlainText);
    spin(1200);
    EXPECT_TRUE(toast.isVisible());
    spin(1000);
    EXPECT_FALSE(toast.isVisible());
    EXPECT_TRUE(toast.text().isEmpty());
}
