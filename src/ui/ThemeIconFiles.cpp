#include "ui/ThemeIconFiles.h"

#include <QFileInfo>
#include <QIcon>

ThemeIconFiles::ThemeIconFiles(const QString& themeName, const QStringList& searchPaths) {
    QStringList folders;
    for (const QString& path : searchPaths) {
        const QString folder = path + QLatin1Char('/') + themeName;
        if (!themeName.isEmpty() && QFileInfo(folder).isDir()) {
            folders << folder;
        }
    }
    // In several folders the theme's icons are looked for in each, which is left to Qt.
    if (folders.size() != 1) {
        return;
    }
    folder_ = folders.first();
    index_ = IconThemeIndex::read(folder_ + QStringLiteral("/index.theme"));
    cache_ = IconThemeCache::open(folder_);
}

namespace {

bool answersForApplicationTheme = false;

} // namespace

void ThemeIconFiles::answerForApplicationTheme() {
    answersForApplicationTheme = true;
}

ThemeIconFiles& ThemeIconFiles::current() {
    static std::unique_ptr<ThemeIconFiles> files;
    static QStringList madeFor;
    const QString theme = answersForApplicationTheme ? QIcon::themeName() : QString();
    const QStringList key = QStringList{theme} + QIcon::themeSearchPaths();
    if (!files || key != madeFor) {
        files = std::make_unique<ThemeIconFiles>(theme, QIcon::themeSearchPaths());
        madeFor = key;
    }
    return *files;
}

bool ThemeIconFiles::knowsOf(const QString& name) {
    return entries(name) != nullptr;
}

// An exact match first, the first one in Qt's order; otherwise the nearest size, the first of equals.
std::optional<QString> ThemeIconFiles::svgFor(const QString& name, int size) {
    const QList<Entry>* candidates = entries(name);
    if (!candidates) {
        return std::nullopt;
    }
    const Entry* chosen = nullptr;
    for (const Entry& entry : *candidates) {
        if (entry.folder.matches(size, 1)) {
            chosen = &entry;
            break;
        }
    }
    if (!chosen) {
        for (const Entry& entry : *candidates) {
            if (!chosen || entry.folder.distance(size, 1) < chosen->folder.distance(size, 1)) {
                chosen = &entry;
            }
        }
    }
    return chosen->isPng ? std::nullopt : std::optional<QString>(chosen->file);
}

const QList<ThemeIconFiles::Entry>* ThemeIconFiles::entries(const QString& name) {
    auto it = found_.find(name);
    if (it == found_.end()) {
        it = found_.insert(name, find(name));
    }
    return it->isEmpty() ? nullptr : &*it;
}

// In the cache's order of folders, a folder's PNG put before everything found so far and its SVG
// (when it has no PNG) after: the order in which Qt tries the files for an exact size. The cache,
// newer than every folder, tells which files are there.
QList<ThemeIconFiles::Entry> ThemeIconFiles::find(const QString& name) const {
    if (!index_ || !cache_) {
        return {};
    }
    const std::optional<QList<IconThemeCache::Folder>> folders = cache_->folders(name);
    if (!folders) {
        return {};
    }
    QList<Entry> found;
    for (const IconThemeCache::Folder& listed : *folders) {
        const IconThemeIndex::Folder* folder = index_->folder(listed.path);
        if (!folder) {
            return {}; // a folder the index does not describe: Qt guesses its size
        }
        const QString base = folder_ + QLatin1Char('/') + listed.path + QLatin1Char('/') + name;
        if (listed.hasPng) {
            found.prepend({base + QStringLiteral(".png"), *folder, true});
        } else if (listed.hasSvg) {
            found.append({base + QStringLiteral(".svg"), *folder, false});
        }
    }
    return found;
}
