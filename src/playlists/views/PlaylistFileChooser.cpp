/*
 * Asks the user for a playlist file and returns its path, empty when nothing was chosen. Import
 * tries the desktop portal and falls back to the built-in dialog when the portal returns no value;
 * export goes straight to the built-in dialog. Both pass their result through remembered(), which
 * stores the file's folder where startFolder() looks for it the next time.
 */
#include "playlists/views/PlaylistFileChooser.h"

#include "platform/PortalFileChooser.h"
#include "shared/FilePathCodec.h"
#include "shared/Preferences.h"
#include "ui/filechooser/FileChooserDialog.h"
#include "ui/filechooser/FolderListing.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace {

// The order matters: options() takes the first two for saving, so pls is offered for import but
// not for export.
const QStringList kSuffixes{QStringLiteral("m3u8"), QStringLiteral("m3u"), QStringLiteral("pls")};

// The portal's name for an X11 parent window, with the id in hex: 255 gives "x11:ff". A null host
// or another platform gives an empty string.
QString portalParent(QWidget* host) {
    return host && QGuiApplication::platformName() == QLatin1String("xcb")
               ? QStringLiteral("x11:%1").arg(host->window()->winId(), 0, 16)
               : QString();
}

FileChooserDialog::Options options(const QString& title, FileChooserDialog::Mode mode) {
    FileChooserDialog::Options o;
    o.title = title;
    o.startFolder = PlaylistFileChooser::startFolder(Preferences::standard());
    o.suffixes = mode == FileChooserDialog::Mode::save ? QStringList{kSuffixes[0], kSuffixes[1]} : kSuffixes;
    o.fileKind = QStringLiteral("playlist files");
    o.mode = mode;
    return o;
}

QString remembered(const QString& path) {
    // An empty path must not replace the stored folder.
    if (!path.isEmpty()) {
        PlaylistFileChooser::rememberChoice(Preferences::standard(), path);
    }
    return path;
}

} // namespace

QString PlaylistFileChooser::chooseImport(QWidget* host) {
    const std::optional<QUrl> chosen = PortalFileChooser::openFile(
        portalParent(host), importTitle,
        {{QStringLiteral("Playlists"), {QStringLiteral("*.m3u"), QStringLiteral("*.m3u8"), QStringLiteral("*.pls")}},
         {QStringLiteral("All Files"), {QStringLiteral("*")}}});
    // A value that is present but empty still ends the choice, without opening a second dialog.
    if (chosen) {
        return remembered(FilePathCodec::localPath(*chosen));
    }
    return remembered(FileChooserDialog::chooseFile(host, options(importTitle, FileChooserDialog::Mode::open)));
}

QString PlaylistFileChooser::chooseExport(QWidget* host, const QString& proposedName) {
    FileChooserDialog::Options o = options(exportTitle, FileChooserDialog::Mode::save);
    o.proposedName = proposedName;
    return remembered(FileChooserDialog::chooseFile(host, o));
}

QString PlaylistFileChooser::startFolder(const Preferences& preferences) {
    // The stored folder may have been removed since, so it is checked before use.
    if (const std::optional<QString> last = preferences.stringValue(lastFolderKey);
        last && FolderListing::isFolder(*last)) {
        return *last;
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir()) {
        return music;
    }
    return QDir::homePath();
}

void PlaylistFileChooser::rememberChoice(Preferences& preferences, const QString& chosenPath) {
    preferences.setString(lastFolderKey, FolderListing::parentOf(chosenPath));
}
