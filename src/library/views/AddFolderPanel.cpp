#include "library/views/AddFolderPanel.h"

#include "library/MediaScannerManager.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>

AddFolderPanel::AddFolderPanel(Chosen chosen, QWidget* parent)
    : QFileDialog(parent), chosen_(std::move(chosen)) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The desktop's own dialog picks one folder at a time.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::ShowDirsOnly);
    setFileMode(QFileDialog::Directory);
    setAcceptMode(QFileDialog::AcceptOpen);
    setDirectory(QDir::homePath());
    setWindowTitle(MediaScannerManager::addFolderMessage);
    setLabelText(QFileDialog::Accept, MediaScannerManager::addFolderPrompt);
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

void AddFolderPanel::accept() {
    QStringList folders;
    for (const QString& path : selectedFiles()) {
        if (QFileInfo(path).isDir()) {
            folders << path;
        }
    }
    if (folders.size() < 2) {
        QFileDialog::accept(); // its own checks and messages for one typed or chosen folder
        return;
    }
    if (chosen_) {
        chosen_(folders);
    }
    QDialog::accept();
}

AddFolderPanel* AddFolderPanel::openPanel(Chosen chosen, QWidget* parent) {
    auto* panel = new AddFolderPanel(std::move(chosen), parent);
    panel->open();
    return panel;
}
