#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

// The "icon-theme.cache" file that GTK's updater writes into a theme folder: for each icon name,
// the theme's subfolders holding a file of that name, in the order the file lists them. Qt's theme
// lookup walks the subfolders in this order when the cache is there and newer than the theme's
// folders, so a lookup that must choose as Qt does reads it too. Big-endian, mapped read-only.
class IconThemeCache {
public:
    // Null when the folder has no cache, or one that is unreadable or older than a folder it lists.
    static std::unique_ptr<IconThemeCache> open(const QString& themeFolder);

    struct Folder {
        QString path;
        bool hasPng = false;
        bool hasSvg = false;
    };
    // The subfolders holding `name`, empty when none does; nothing when the file is damaged.
    std::optional<QList<Folder>> folders(const QString& name) const;

private:
    IconThemeCache() = default;
    bool map(const QString& path);
    bool isNewerThanItsFolders(const QString& themeFolder, std::filesystem::file_time_type written) const;
    std::optional<quint32> read16(quint32 offset) const;
    std::optional<quint32> read32(quint32 offset) const;
    std::optional<QString> text(quint32 offset) const;
    std::optional<QString> folderName(quint32 index) const;

    QFile file_;
    const uchar* data_ = nullptr;
    quint32 size_ = 0;
};
