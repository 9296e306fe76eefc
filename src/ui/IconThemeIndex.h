#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The icon folders a theme's "index.theme" describes: the sizes each holds, as the freedesktop icon
// theme format defines them, and how far a folder's size is from the size asked for.
class IconThemeIndex {
public:
    enum class Kind { fixed, scalable, threshold };
    struct Folder {
        int size = 0;
        Kind kind = Kind::threshold;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        int scale = 1;

        bool matches(int iconSize, int iconScale) const;
        int distance(int iconSize, int iconScale) const;
    };

    // Nothing when the file cannot be read.
    static std::optional<IconThemeIndex> read(const QString& path);
    static IconThemeIndex parse(const QByteArray& text);

    const Folder* folder(const QString& path) const;

private:
    QHash<QString, Folder> folders_;
};
