#pragma once

#include "views/library/FolderNode.h"

#include <QAbstractItemModel>

#include <vector>

// The folder browser's tree as an item model over a built node tree. Every node gets one entry, the
// children of an entry standing next to each other, so parent and child lookups are index arithmetic.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, HasChildrenRole };
    // The chevron's label ("Expand Name" or "Collapse Name") is the row's accessible description,
    // so the view reports each row's expansion here.
    void setExpanded(const QModelIndex& index, bool expanded);

    explicit FolderTreeModel(QObject* parent = nullptr);

    // Replaces the whole tree (new identities: every row starts collapsed).
    void setRoots(std::vector<FolderNode> roots);
    const std::vector<FolderNode>& roots() const { return roots_; }
    const FolderNode* nodeAt(const QModelIndex& index) const;
    // The root row with this path, if any.
    QModelIndex rootIndexOf(const QString& path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Entry {
        const FolderNode* node;
        int parent;     // entry index, -1 for a root
        int row;        // among its siblings
        int firstChild; // entry index of its first child, -1 without children
    };
    void flatten();

    std::vector<FolderNode> roots_;
    std::vector<Entry> entries_;
    std::vector<bool> expanded_; // per entry
};
