/*
 * Turns a flat list of track paths into nested folder nodes, working on strings without reading
 * the disk. A build first collects the folders, then groups them by parent, then recurses from
 * each library folder through that map. Tracks outside the library folders add entries to the map
 * that no root reaches. Map keys and lookups go through the same slash trimming, which is what
 * lets a folder find its children.
 */
#include "views/library/FolderTreeBuilder.h"

#include "shared/Collation.h"

#include <algorithm>

namespace {

// Stops at one character, so "/a//" becomes "/a" but "/" stays "/".
QString withoutTrailingSlash(const QString& path) {
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return path.left(end);
}

} // namespace

QString FolderTreeBuilder::parentPath(const QString& path) {
    const QString trimmed = withoutTrailingSlash(path);
    if (trimmed == QLatin1String("/")) {
        return QString();
    }
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    if (slash == 0) {
        return QStringLiteral("/");
    }
    // A doubled slash leaves one behind: "/a//b" is cut to "/a/" and has to become "/a" to match
    // the other keys.
    return withoutTrailingSlash(trimmed.left(slash));
}

QString FolderTreeBuilder::lastComponent(const QString& path) {
    const QString trimmed = withoutTrailingSlash(path);
    if (trimmed == QLatin1String("/")) {
        return trimmed;
    }
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QSet<QString> FolderTreeBuilder::folderSet(const QStringList& filePaths) {
    QSet<QString> folders;
    for (const QString& file : filePaths) {
        QString dir = parentPath(file);
        // The first folder already known has all its ancestors known too.
        while (!dir.isEmpty() && dir != QLatin1String("/") && !folders.contains(dir)) {
            folders.insert(dir);
            dir = parentPath(dir);
        }
    }
    return folders;
}

QHash<QString, QStringList> FolderTreeBuilder::childrenByParent(const QSet<QString>& folders) {
    QHash<QString, QStringList> children;
    children.reserve(folders.size());
    for (const QString& folder : folders) {
        // Top-level folders such as "/a" land under the key "/". The order inside each list
        // follows the set's iteration and means nothing until sortByName runs.
        children[parentPath(folder)].append(folder);
    }
    return children;
}

void FolderTreeBuilder::sortByName(std::vector<FolderNode>& nodes) {
    if (nodes.size() < 2) {
        return;
    }
    struct Keyed {
        QCollatorSortKey key;
        FolderNode* node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(nodes.size());
    for (FolderNode& node : nodes) {
        // The key is made once per node instead of at every comparison. The pointer stays good
        // because the vector is left alone until sorting is done.
        keyed.push_back({Collation::standardSortKey(node.name), &node});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        // Siblings come from a hash in arbitrary order, so the path decides between equal names
        // and keeps the result the same from build to build.
        return order != 0 ? order < 0 : a.node->path < b.node->path;
    });
    std::vector<FolderNode> sorted;
    sorted.reserve(nodes.size());
    for (Keyed& k : keyed) {
        // Nodes may be moved out only now, since the comparison above still reads their paths.
        sorted.push_back(std::move(*k.node));
    }
    nodes = std::move(sorted);
}

FolderNode FolderTreeBuilder::buildNode(const QString& path, const QHash<QString, QStringList>& children) {
    FolderNode node;
    node.id = QUuid::createUuid();
    node.name = lastComponent(path);
    node.path = path;
    // A library folder may be given as "/music/", while the map's keys carry no trailing slash.
    const auto found = children.constFind(withoutTrailingSlash(path));
    if (found != children.constEnd()) {
        std::vector<FolderNode> kids;
        kids.reserve(found->size());
        for (const QString& child : *found) {
            if (child != path) {
                kids.push_back(buildNode(child, children));
            }
        }
        if (!kids.empty()) {
            sortByName(kids);
            node.children = std::move(kids);
        }
    }
    return node;
}

FolderTreeBuilder::Tree FolderTreeBuilder::build(const QStringList& filePaths,
                                                 const QStringList& libraryFolders) {
    const QHash<QString, QStringList> children = childrenByParent(folderSet(filePaths));
    QHash<QString, int> nameCounts;
    for (const QString& folder : libraryFolders) {
        ++nameCounts[lastComponent(folder)];
    }
    Tree tree;
    tree.roots.reserve(libraryFolders.size());
    for (const QString& folder : libraryFolders) {
        FolderNode root = buildNode(folder, children);
        if (nameCounts.value(root.name) > 1) {
            // With "/a/Music" and "/b/Music" the count is 2, giving "Music (a)" and "Music (b)";
            // "/Music" would become "Music (/)".
            root.name += QStringLiteral(" (") + lastComponent(parentPath(folder)) + QLatin1Char(')');
        }
        tree.roots.push_back(std::move(root));
    }
    if (!libraryFolders.isEmpty()) {
        tree.firstLibraryFolder = libraryFolders.first();
    }
    return tree;
}
