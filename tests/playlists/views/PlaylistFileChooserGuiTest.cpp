/*
 * Checks where the playlist file chooser starts and what its import and export forms show. The
 * first test asks for the start folder directly, with preferences of its own. The second opens the
 * modal dialogs and reads them from a timer, because the choosing call does not return before its
 * dialog is closed.
 */
#include "playlists/views/PlaylistFileChooser.h"

#include "shared/Preferences.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "ui/filechooser/FileChooserDialog.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Import and export open the same chooser in the same place: the folder of the last playlist file
// chosen, else the music folder, else home.
class PlaylistFileChooserGuiTest : public ::testing::Test {
protected:
    QString folder(const QString& name) {
        const QString path = home.workDir() + "/" + name;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Runs `choose` while a driver looks at the chooser it opens, then presses Cancel.
    struct Seen {
        QString title;
        QString folder;
        QString name; // the save form's field; empty when there is none
    };
    // The timer ticks inside the dialog's own event loop. Each tick looks for an active
    // FileChooserDialog; the first one found is copied into `seen` and rejected, which lets
    // `choose` return.
    static Seen seenIn(const std::function<QString()>& choose) {
        Seen seen;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<FileChooserDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                return;
            }
            // Stopped before the reject, so that no later tick reads the dialog again.
            driver.stop();
            seen = {dialog->windowTitle(), dialog->folder(),
                    dialog->nameField() ? dialog->nameField()->text() : QString()};
            dialog->reject();
        });
        driver.start();
        EXPECT_EQ(choose(), QString()) << "cancelled";
        return seen;
    }

    TempHome home;
    QWidget host;
};

TEST_F(PlaylistFileChooserGuiTest, StartsInTheLastPlaylistFolderElseTheMusicFolderElseHome) {
    Preferences preferences(home.configHome() + "/prefs.json");
    EXPECT_EQ(PlaylistFileChooser::startFolder(preferences), QDir::homePath()) << "no music folder yet";
    const QString music = QDir(home.path()).filePath("Music");
    ASSERT_TRUE(QDir().mkpath(music));
    // The same preferences object now gives the new folder, so the music folder is looked for at
    // each call.
    EXPECT_EQ(PlaylistFileChooser::startFolder(preferences), music);

    const QString lists = folder("lists");
    // The file itself is never created; its folder is what counts.
    PlaylistFileChooser::rememberChoice(preferences, lists + "/Road Trip.m3u8");
    EXPECT_EQ(PlaylistFileChooser::startFolder(preferences), lists);
    ASSERT_TRUE(QDir(lists).removeRecursively());
    EXPECT_EQ(PlaylistFileChooser::startFolder(preferences), music) << "a folder that is gone is passed over";
}

TEST_F(PlaylistFileChooserGuiTest, ImportAndExportOpenTheSameChooserInTheLastPlaylistFolder) {
    const QString lists = folder("lists");
    // chooseImport and chooseExport take no preferences, so the folder is remembered in the shared
    // ones.
    PlaylistFileChooser::rememberChoice(Preferences::standard(), lists + "/old.m3u");
    host.show();

    const Seen import = seenIn([&] { return PlaylistFileChooser::chooseImport(&host); });
    EXPECT_EQ(import.title, "Import Playlist");
    EXPECT_EQ(import.folder, lists);
    EXPECT_EQ(import.name, "");

    const Seen exported = seenIn([&] { return PlaylistFileChooser::chooseExport(&host, "Road Trip.m3u8"); });
    EXPECT_EQ(exported.title, "Export Playlist");
    EXPECT_EQ(exported.folder, lists);
    EXPECT_EQ(exported.name, "Road Trip.m3u8");
}

} // namespace
