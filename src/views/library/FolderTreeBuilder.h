#pragma once

#include "views/library/FolderNode.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Builds the folder browser's tree from the library's file paths: one root per library folder (in the
// given order), below it every folder that holds a track or has such a folder below it. The children
// of every folder are gathered once in a parent -> children map, so the build is linear in the number
// of folders apart from the sorting of each folder's children.
class FolderTreeBuilder {
public:
    struct Tree {
        std::vector<FolderNode> roots;
        std::optional<QString> firstLibraryFolder;
    };

    static Tree build(const QStringList& filePaths, const QStringList& libraryFolders);

    // Every folder holding one of the files, with its ancestors; "/" itself is left out.
    static QSet<QString> folderSet(const QStringList& filePaths);
    // Each folder of the set under its parent folder.
    static QHash<QString, QStringList> childrenByParent(const QSet<QString>& folders);

    // File-system path rules: a trailing "/" is not a component; the parent of "/a" is "/", that of
    // "a" is empty; the last component of "/" is "/".
    static QString parentPath(const QString& path);
    static QString lastComponent(const QString& path);
    // Children in the order people expect: letter case ignored, digits by value ("Disc 2" before
    // "Disc 10"); equal names keep their path order.
    static void sortByName(std::vector<FolderNode>& nodes);

private:
    static FolderNode buildNode(const QString& path, const QHash<QString, QStringList>& children);
};
