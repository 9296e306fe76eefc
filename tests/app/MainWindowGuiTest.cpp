#include "app/MainWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

TEST(MainWindowGuiTest, OpensTitledVelmoraAndClosesCleanly) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Velmora");
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}
