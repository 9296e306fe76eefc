#include "app/AppAppearance.h"
#include "app/MainWindow.h"
#include "app/VelmoraApp.h"

#include "database/DatabaseManager.h"
#include "effects/EffectChainManager.h"
#include "library/SecurityBookmarkManager.h"
#include "platform/FolderBookmark.h"
#include "platform/mpris/MprisService.h"
#include "playback/SystemMediaIntegrationManager.h"
#include "shared/Paths.h"
#include "shared/Preferences.h"
#include "support/QtPrinters.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QColor windowColour(const QWidget& widget) {
    return widget.palette().color(QPalette::Window);
}

} // namespace

TEST(VelmoraAppGuiTest, AnUnusableLibraryFileIsReportedByName) {
    QTemporaryDir dir;
    // A folder where the file should be, and a file where its folder should be.
    QDir().mkpath(dir.filePath("folder/Velmora.sqlite"));
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString& path :
         {dir.filePath("folder/Velmora.sqlite"), dir.filePath("blocker/Velmora.sqlite")}) {
        DatabaseManager database(path);
        const std::optional<VelmoraApp::Alert> alert = VelmoraApp::libraryOpenFailure(database);
        ASSERT_TRUE(alert) << path.toStdString();
        EXPECT_FALSE(alert->title.isEmpty());
        EXPECT_TRUE(alert->text.contains(path)) << alert->text.toStdString();
        EXPECT_TRUE(alert->text.contains("quit")) << alert->text.toStdString();
    }
    DatabaseManager usable(dir.filePath("Velmora.sqlite"));
    EXPECT_FALSE(VelmoraApp::libraryOpenFailure(usable));
}

TEST(VelmoraAppGuiTest, OnlyLightAndDarkForceALook) {
    using Scheme = AppAppearance::ColorScheme;
    const std::pair<QString, std::optional<Scheme>> cases[] = {
        {"light", Scheme::light}, {"dark", Scheme::dark}, {"system", std::nullopt},
        {"Dark", std::nullopt},   {"", std::nullopt},     {"night", std::nullopt},
    };
    for (const auto& [value, scheme] : cases) {
        EXPECT_EQ(AppAppearance::colorScheme(value), scheme) << value.toStdString();
    }
}

TEST(VelmoraAppGuiTest, EveryWindowFollowsTheAppearancePreference) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath("preferences.json"), 0.0);
    QWidget main, settings;
    main.show();
    settings.show();
    const QColor system = windowColour(main);
    AppAppearance appearance(preferences);
    EXPECT_EQ(windowColour(main), system); // absent reads as "system"

    preferences.setString(AppAppearance::preferenceKey, "dark");
    QApplication::processEvents();
    const QColor dark = AppAppearance::palette(AppAppearance::ColorScheme::dark).color(QPalette::Window);
    EXPECT_EQ(windowColour(main), dark);
    EXPECT_EQ(windowColour(settings), dark);
    EXPECT_LT(dark.lightness(), 100);

    preferences.setString(AppAppearance::preferenceKey, "light");
    QApplication::processEvents();
    EXPECT_GT(windowColour(settings).lightness(), 150);

    preferences.setString(AppAppearance::preferenceKey, "something else");
    QApplication::processEvents();
    EXPECT_EQ(windowColour(main), system);
    EXPECT_EQ(windowColour(settings), system);
}

// One start-up per process: the managers it creates are the process's shared ones.
TEST(VelmoraAppGuiTest, StartUpCreatesTheManagersAndLeavesTheirStateForTheWindow) {
    Preferences& preferences = Preferences::standard();
    preferences.setString(VelmoraApp::scrollBarsKey, "Always");
    preferences.setBool(VelmoraApp::remoteControlKey, true);
    // A library folder whose disk is gone since the last run.
    const QString gone = QDir::homePath() + "/Unplugged";
    ASSERT_TRUE(QDir().mkpath(gone));
    const Result<QByteArray> bookmark = FolderBookmark::create(gone);
    ASSERT_TRUE(bookmark.ok());
    QFile store(applicationSupportDirectory() + "/" + SecurityBookmarkManager::storeFileName);
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write(SecurityBookmarkManager::encodeStore({{gone, *bookmark}}));
    store.close();
    ASSERT_TRUE(QDir(gone).removeRecursively());
    int alerts = 0;
    VelmoraApp app([&](const VelmoraApp::Alert&) { ++alerts; });
    ASSERT_TRUE(app.init());
    EXPECT_EQ(alerts, 0);

    EXPECT_FALSE(DatabaseManager::shared().openError());
    // The second pass leaves the first pass's findings for the main window's alert.
    EXPECT_EQ(SecurityBookmarkManager::shared().failedBookmarkPaths(), QStringList{gone});
    EXPECT_EQ(preferences.stringValue(VelmoraApp::scrollBarsKey), "WhenScrolling");
    EXPECT_TRUE(QApplication::style()->styleHint(QStyle::SH_ScrollBar_Transient));
    EXPECT_TRUE(app.isRemoteControlEnabled());
    EXPECT_EQ(SystemMediaIntegrationManager::shared().service().playbackStatus(), "Stopped");

    EXPECT_EQ(app.mainWindow(), nullptr); // no window before the sequence has finished
    app.showMainWindow();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(window->minimumSize(), QSize(1000, 600));
    // 1200 × 800 where the screen has room for it with a frame (the test screen has less).
    EXPECT_EQ(window->size(), MainWindow::initialSize(window->screen()->availableGeometry().size()));
    // Its first appearance asks the scanner (which so starts its scan); no folder is in the library.
    EXPECT_EQ(window->isLibraryEmpty(), std::optional<bool>(true));
    // A problem the effect chain found (a damaged file, a missing plug-in) is told in the window.
    EffectChainManager::shared().addNotice("The effect chain could not be read.");
    ASSERT_NE(window->noticeToast(), nullptr);
    EXPECT_EQ(window->noticeToast()->text(), "The effect chain could not be read.");
    EXPECT_TRUE(EffectChainManager::shared().takeNotices().isEmpty()) << "told once";
}
