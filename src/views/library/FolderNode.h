#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

// One folder of the folder browser's tree. Every build makes nodes of new identity, so a rebuilt
// tree starts collapsed.
struct FolderNode {
    QUuid id;
    QString name; // plain text: a file-system name, or "Name (parent)" for a root whose name is shared
    QString path;
    bool isFolder = true;
    std::optional<std::vector<FolderNode>> children; // none rather than empty
    std::optional<std::int64_t> trackId;
};
