/*
 * Serves one folder's listing to a Qt list view. setFolder reads the new listing before it touches
 * the model, so rowCount, data and entryAt keep answering from the old entries when reading fails.
 * A row is a position in entries_, in the order FolderListing sorted them.
 */
#include "ui/filechooser/FolderEntryModel.h"

FolderEntryModel::FolderEntryModel(QStringList suffixes, QIcon folderIcon, QIcon fileIcon, QObject* parent)
    : QAbstractListModel(parent), suffixes_(std::move(suffixes)), folderIcon_(std::move(folderIcon)),
      fileIcon_(std::move(fileIcon)) {}

Status FolderEntryModel::setFolder(const QString& folder) {
    Result<QList<FolderEntry>> listed = FolderListing::list(folder, suffixes_);
    if (!listed) {
        return listed.error();
    }
    // folder_ and entries_ change together inside the reset, so views drop their old indexes and
    // ask again.
    beginResetModel();
    folder_ = folder;
    entries_ = std::move(listed).value();
    endResetModel();
    return {};
}

// The pointer leads into entries_ and holds only until the next successful setFolder. The -1 of
// rowOf or of an invalid index gives null.
const FolderEntry* FolderEntryModel::entryAt(int row) const {
    return row >= 0 && row < entries_.size() ? &entries_[row] : nullptr;
}

int FolderEntryModel::rowOf(const QString& path) const {
    for (int row = 0; row < entries_.size(); ++row) {
        if (entries_[row].path == path) {
            return row;
        }
    }
    return -1;
}

// A valid parent is an entry, and entries have no children in a flat list.
int FolderEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant FolderEntryModel::data(const QModelIndex& index, int role) const {
    const FolderEntry* entry = entryAt(index.row());
    if (!entry) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return entry->shownName;
    case Qt::AccessibleTextRole:
        return entry->isFolder ? entry->shownName + QStringLiteral(", folder") : entry->shownName;
    case Qt::DecorationRole:
        return entry->isFolder ? folderIcon_ : fileIcon_;
    case pathRole:
        return entry->path;
    case isFolderRole:
        return entry->isFolder;
    default:
        return {};
    }
}
