#pragma once

#include "ui/IconThemeCache.h"
#include "ui/IconThemeIndex.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Which file of an icon theme draws an icon at a size, chosen exactly as Qt's own theme lookup
// chooses it, so the program can read each drawing once where Qt reads a theme SVG twice (once to
// check it, once to draw it). Only the usual case is answered: the theme in one folder, with a GTK
// icon cache newer than its folders (the order Qt then walks the folders in) and the icon in that
// theme itself. Anything else gets no answer, and the caller asks Qt. Main thread.
class ThemeIconFiles {
public:
    ThemeIconFiles(const QString& themeName, const QStringList& searchPaths);

    // For QIcon::themeName() in QIcon::themeSearchPaths(), made again when either changes. It answers
    // only once the application has named the theme itself: a theme the desktop names may be drawn
    // by the desktop's own icon engine, which chooses and colours files its own way.
    static ThemeIconFiles& current();
    static void answerForApplicationTheme();

    // The SVG that draws `name` at `size` pixels (device pixel ratio 1); nothing when Qt would draw
    // a PNG or the lookup cannot tell what Qt would choose.
    std::optional<QString> svgFor(const QString& name, int size);
    // True when the theme draws `name` and the lookup can tell; false says nothing.
    bool knowsOf(const QString& name);

private:
    struct Entry {
        QString file;
        IconThemeIndex::Folder folder;
        bool isPng = false;
    };

    const QList<Entry>* entries(const QString& name);
    QList<Entry> find(const QString& name) const;

    QString folder_;
    std::optional<IconThemeIndex> index_;
    std::unique_ptr<IconThemeCache> cache_;
    // An empty list: unanswerable here.
    QHash<QString, QList<Entry>> found_;
};
