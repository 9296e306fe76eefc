#pragma once

#include "metadata/ArtworkSource.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One candidate picture of the artwork picker. Web candidates are URLs until the picker loads them;
// local and user candidates carry a small copy for the grid, made off the main thread.
struct ArtworkOption {
    QUuid id = QUuid::createUuid();
    ArtworkSource source = ArtworkSource::userFile;
    std::optional<QUrl> thumbnailURL;
    std::optional<QUrl> fullURL;
    QImage localImage; // the decoded picture, null when the option has none (Apply reads fullURL)
    QString label;
    std::optional<QString> dimensions;
    QImage thumbnail; // what the grid paints, null until loaded

    // The key that merges two searches' results: "source-label".
    QString mergeKey() const { return rawValue(source) + QLatin1Char('-') + label; }
    static QString dimensionsText(const QSize& size) {
        return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    }
    bool operator==(const ArtworkOption& other) const { return id == other.id; }
};
