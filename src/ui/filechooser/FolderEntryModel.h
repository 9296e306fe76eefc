#pragma once

#include "ui/filechooser/FolderListing.h"

#include <QAbstractListModel>
#include <QIcon>

// The entries of one folder for the chooser's list: the shown name, a folder or file icon, and the
// path with its bytes under pathRole.
class FolderEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int pathRole = Qt::UserRole + 1;
    static constexpr int isFolderRole = Qt::UserRole + 2;

    FolderEntryModel(QStringList suffixes, QIcon folderIcon, QIcon fileIcon, QObject* parent = nullptr);

    // Lists the folder in place of the current one; the reason when it cannot be read (nothing changes).
    Status setFolder(const QString& folder);
    const QString& folder() const { return folder_; }
    const FolderEntry* entryAt(int row) const;
    // The row of the entry at `path`, or -1.
    int rowOf(const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList suffixes_;
    QIcon folderIcon_;
    QIcon fileIcon_;
    QString folder_;
    QList<FolderEntry> entries_;
};
