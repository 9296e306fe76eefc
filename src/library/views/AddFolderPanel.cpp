/*
 * A folder picker on Qt's widget file dialog that hands its result to one callback. One folder
 * travels through QFileDialog::accept and the filesSelected signal, while two or more go straight
 * from accept() to the callback, so a confirmation reports once.
 */
#include "library/views/AddFolderPanel.h"

#include "library/MediaScannerManager.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

AddFolderPanel::AddFolderPanel(Chosen chosen, QWidget* parent)
    : QFileDialog(parent), chosen_(std::move(chosen)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The desktop's own dialog picks one folder at a time.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(startFolder());
    setWindowTitle(MediaScannerManager::addFolderMessage);
    setLabelText(QFileDialog::Accept, MediaScannerManager::addFolderPrompt);
    // Comes after setFileMode, which puts these views on single selection in Directory mode. They
    // are found by the object names Qt gives them, and a name that finds nothing is skipped.
    for (const char* name : {"listView", "treeView"}) {
        if (auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(name))) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    connect(this, &QFileDialog::filesSelected, this, [this](const QStringList& folders) {
        if (chosen_ && !folders.isEmpty()) {
            chosen_(folders);
        }
    });
}

QString AddFolderPanel::startFolder() {
    // The user's music folder (XDG_MUSIC_DIR, else ~/Music) is where music usually is.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir()) {
        return music;
    }
    return QDir::homePath();
}

void AddFolderPanel::accept() {
    QStringList folders;
    for (const QString& path : selectedFiles()) {
        if (QFileInfo(path).isDir()) {
            folders << path;
        }
    }
    // Counts existing folders only: two selected paths of which one is no folder leave one, and
    // the base class decides.
    if (folders.size() < 2) {
        QFileDialog::accept(); // its own checks and messages for one typed or chosen folder
        return;
    }
    if (chosen_) {
        chosen_(folders);
    }
    // Skips QFileDialog::accept, whose filesSelected signal would call chosen_ a second time.
    QDialog::accept();
}

AddFolderPanel* AddFolderPanel::openPanel(Chosen chosen, QWidget* parent) {
    auto* panel = new AddFolderPanel(std::move(chosen), parent);
    panel->open();
    return panel;
}
