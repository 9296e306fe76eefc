/*
 * Drives the folder chooser without a user: one test selects two of three folders and accepts, the
 * other checks where the panel starts. Choices arrive through the callback given to openPanel. The
 * start folder is read from new panels while the temporary home gains folders and settings step by
 * step.
 */
#include "library/views/AddFolderPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QTemporaryDir>

#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(AddFolderPanelGuiTest, SeveralFoldersAreChosenAtOnce) {
    QTemporaryDir dir;
    for (const char* name : {"Jazz", "Rock", "Soul"}) {
        QDir(dir.path()).mkdir(name);
    }
    QStringList chosen;
    int calls = 0;
    auto* panel = AddFolderPanel::openPanel([&](const QStringList& folders) {
        chosen = folders;
        ++calls;
    });
    panel->setDirectory(dir.path());
    // The names listView and treeView belong to Qt's own file dialog; a native dialog would have
    // no such children to find.
    auto* list = panel->findChild<QAbstractItemView*>("listView");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(panel->findChild<QAbstractItemView*>("treeView")->selectionMode(),
              QAbstractItemView::ExtendedSelection);

    // The folder listing is read in the background.
    auto* model = panel->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QElapsedTimer timer;
    timer.start();
    // Events must be processed while waiting, as the model adds its rows through them. The limit
    // of five seconds keeps a failed listing from hanging the test.
    while (model->rowCount(model->index(dir.path())) < 3 && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // As a user does: a click on one folder, a control-click on another.
    list->selectionModel()->select(model->index(dir.filePath("Jazz")),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->selectionModel()->select(model->index(dir.filePath("Soul")),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // QFileDialog makes accept protected; calling it through QDialog, where it is public, still
    // runs the override.
    static_cast<QDialog*>(panel)->accept();
    EXPECT_EQ(calls, 1);
    // The order of the chosen folders is not part of the check.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({dir.filePath("Jazz"), dir.filePath("Soul")}));
}

TEST(AddFolderPanelGuiTest, OpensInTheMusicFolderWhenThereIsOne) {
    TempHome home;
    // Each call builds a new panel, so the start folder is worked out again. Canonical paths keep
    // symbolic links in the temporary path from upsetting the comparison.
    const auto opened = [] {
        AddFolderPanel panel({});
        return QDir(panel.directory()).canonicalPath();
    };
    EXPECT_EQ(opened(), QDir(home.path()).canonicalPath()) << "no music folder yet: the home folder";
    ASSERT_TRUE(QDir(home.path()).mkdir("Music"));
    EXPECT_EQ(opened(), QDir(home.path() + "/Music").canonicalPath());

    // A music folder named by the user's folder settings wins over ~/Music.
    ASSERT_TRUE(QDir(home.path()).mkdir("Tunes"));
    QFile dirs(home.configHome() + "/user-dirs.dirs");
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    // Closing flushes the line to disk before the next panel looks for it. ~/Music still exists,
    // so the result shows which of the two wins.
    dirs.close();
    EXPECT_EQ(opened(), QDir(home.path() + "/Tunes").canonicalPath());
}
