/*
 * Serves a nested folder tree to Qt views through a flat table of entries. Each model index
 * carries its entry's position as internal id, and the same number selects the row's expansion
 * flag. setRoots takes ownership of the nodes, rebuilds the table and clears the flags inside one
 * model reset. The entries point into the owned nodes, so those must not change in any other way.
 */
#include "views/library/FolderTreeModel.h"

#include "ui/PlainText.h"

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void FolderTreeModel::setRoots(std::vector<FolderNode> roots) {
    beginResetModel();
    // The nodes must be in their final place before flatten takes their addresses, and the flags
    // can be sized only once the entries exist.
    roots_ = std::move(roots);
    flatten();
    expanded_.assign(entries_.size(), false);
    endResetModel();
}

void FolderTreeModel::flatten() {
    entries_.clear();
    for (int row = 0; row < int(roots_.size()); ++row) {
        // Roots fill the first entries, so a root's id equals its row; rootIndexOf and index rely
        // on that.
        entries_.push_back({&roots_[row], -1, row, -1});
    }
    // Breadth first: each entry's children are appended together when the entry is reached.
    for (std::size_t at = 0; at < entries_.size(); ++at) {
        const FolderNode* node = entries_[at].node;
        if (!node->children) {
            continue;
        }
        // The next free slot is where the first child will go. With roots A (children a1, a2) and
        // B (child b1), the entries are A 0, B 1, a1 2, a2 3, b1 4, so A's first child is 2 and
        // B's is 4.
        entries_[at].firstChild = int(entries_.size());
        for (int row = 0; row < int(node->children->size()); ++row) {
            entries_.push_back({&(*node->children)[row], int(at), row, -1});
        }
    }
}

void FolderTreeModel::setExpanded(const QModelIndex& index, bool expanded) {
    // nodeAt rejects invalid and out-of-range indexes before the flag is read. An unchanged state
    // returns early and sends no signal.
    if (!nodeAt(index) || expanded_[index.internalId()] == expanded) {
        return;
    }
    expanded_[index.internalId()] = expanded;
    // Only the label depends on the flag, so only its role is announced.
    emit dataChanged(index, index, {Qt::AccessibleDescriptionRole});
}

const FolderNode* FolderTreeModel::nodeAt(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() >= entries_.size()) {
        return nullptr;
    }
    return entries_[index.internalId()].node;
}

QModelIndex FolderTreeModel::rootIndexOf(const QString& path) const {
    for (int row = 0; row < int(roots_.size()); ++row) {
        // The comparison is exact, so a path spelled with a different trailing slash does not
        // match.
        if (roots_[row].path == path) {
            return createIndex(row, 0, quintptr(row));
        }
    }
    return {};
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < int(roots_.size()) ? createIndex(row, 0, quintptr(row)) : QModelIndex();
    }
    const Entry& owner = entries_[parent.internalId()];
    if (owner.firstChild < 0 || row >= int(owner.node->children->size())) {
        return {};
    }
    // Siblings are adjacent: row 1 under an entry whose first child is 2 has id 3.
    return createIndex(row, 0, quintptr(owner.firstChild + row));
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    const int parent = entries_[child.internalId()].parent;
    if (parent < 0) {
        return {};
    }
    // The row here is the parent's position among its own siblings, not the child's row.
    return createIndex(entries_[parent].row, 0, quintptr(parent));
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return int(roots_.size());
    }
    // Only column 0 has children, as Qt expects of tree models.
    if (parent.column() != 0) {
        return 0;
    }
    const FolderNode* node = entries_[parent.internalId()].node;
    return node->children ? int(node->children->size()) : 0;
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const FolderNode* node = nodeAt(index);
    if (!node) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return node->name;
    case Qt::ToolTipRole:
        return PlainText::tooltip(node->name);
    case PathRole:
        return node->path;
    case HasChildrenRole:
        return node->children.has_value();
    case Qt::AccessibleDescriptionRole:
        if (!node->children) {
            return QString();
        }
        return (expanded_[index.internalId()] ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) +
               node->name;
    default:
        return {};
    }
}
