/*
 * Turns the text of an index.theme into a table from folder path to size rules, and tells how well
 * a folder suits a wanted size. parse() gathers one section at a time and files it when the next
 * header or the end of the text comes; folderOf() makes numbers of the section's strings and fills
 * in what is missing. matches() tests for a fit at the same scale, while distance() also compares
 * folders of other scales.
 */
#include "ui/IconThemeIndex.h"

#include <QFile>

#include <cstdlib>

namespace {

const QByteArrayList kFolderKeys = {"Size", "Type", "MinSize", "MaxSize", "Threshold", "Scale"};

struct Section {
    QString name;
    QHash<QString, QString> values;
};

int number(const Section& section, const char* key, int fallback) {
    bool ok = false;
    const int value = section.values.value(QLatin1String(key)).toInt(&ok);
    // A missing key gives an empty string, which toInt() refuses, so absent and malformed values
    // both take the fallback.
    return ok ? value : fallback;
}

// Only folders with a size are folders of icons; the theme's own section has none.
std::optional<IconThemeIndex::Folder> folderOf(const Section& section) {
    if (!section.values.contains(QStringLiteral("Size"))) {
        return std::nullopt;
    }
    IconThemeIndex::Folder folder;
    folder.size = number(section, "Size", 0);
    const QString kind = section.values.value(QStringLiteral("Type"));
    // A missing or unknown Type counts as threshold.
    folder.kind = kind == QStringLiteral("Fixed")      ? IconThemeIndex::Kind::fixed
                  : kind == QStringLiteral("Scalable") ? IconThemeIndex::Kind::scalable
                                                       : IconThemeIndex::Kind::threshold;
    // Size must be read before these two, as it is their fallback.
    folder.minSize = number(section, "MinSize", folder.size);
    folder.maxSize = number(section, "MaxSize", folder.size);
    folder.threshold = number(section, "Threshold", 2);
    folder.scale = number(section, "Scale", 1);
    return folder;
}

} // namespace

bool IconThemeIndex::Folder::matches(int iconSize, int iconScale) const {
    if (scale != iconScale) {
        return false;
    }
    switch (kind) {
    case Kind::fixed:
        return iconSize == size;
    case Kind::scalable:
        return iconSize >= minSize && iconSize <= maxSize;
    case Kind::threshold:
        return iconSize >= size - threshold && iconSize <= size + threshold;
    }
    return false;
}

// In device pixels, so that a folder for another scale is compared at the size it draws.
int IconThemeIndex::Folder::distance(int iconSize, int iconScale) const {
    const int wanted = iconSize * iconScale;
    const auto outside = [wanted](int low, int high) {
        // For a range of 16 to 48, a wanted 12 gives 4, 64 gives 16, and anything from 16 to 48
        // gives 0.
        return wanted < low ? low - wanted : wanted > high ? wanted - high : 0;
    };
    switch (kind) {
    case Kind::fixed:
        // Size 16 at scale 2 is 0 away from a wanted 32 at scale 1, although matches() refuses it
        // for its scale.
        return std::abs(size * scale - wanted);
    case Kind::scalable:
        return outside(minSize * scale, maxSize * scale);
    case Kind::threshold:
        // The threshold decides whether the folder is off at all, but the distance counts from
        // minSize or maxSize: size 48 with threshold 2 and no MinSize gives 0 for a wanted 46 and
        // 3 for 45.
        if (wanted < (size - threshold) * scale) {
            return minSize * scale - wanted;
        }
        return wanted > (size + threshold) * scale ? wanted - maxSize * scale : 0;
    }
    return 0;
}

std::optional<IconThemeIndex> IconThemeIndex::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return parse(file.readAll());
}

IconThemeIndex IconThemeIndex::parse(const QByteArray& text) {
    IconThemeIndex index;
    Section section;
    const auto finish = [&index, &section] {
        // At the first header the section is still empty and files nothing. A folder described
        // twice keeps its later description, as insert() replaces.
        if (const std::optional<Folder> folder = folderOf(section)) {
            index.folders_.insert(section.name, *folder);
        }
    };
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            finish();
            section = {QString::fromUtf8(line.mid(1, line.size() - 2)), {}};
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // A line without "=", or starting with it, gets an empty key, which is none of the folder
        // keys.
        const QByteArray key = equals > 0 ? line.left(equals).trimmed() : QByteArray();
        // The theme's own section holds its names in every language, of no use here.
        if (kFolderKeys.contains(key)) {
            section.values.insert(QString::fromLatin1(key),
                                  QString::fromUtf8(line.mid(equals + 1).trimmed()));
        }
    }
    // The last section has no header after it that would file it.
    finish();
    return index;
}

const IconThemeIndex::Folder* IconThemeIndex::folder(const QString& path) const {
    const auto it = folders_.constFind(path);
    // The pointer leads into folders_, so it must not outlive this index.
    return it == folders_.constEnd() ? nullptr : &*it;
}
