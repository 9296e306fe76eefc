/*
 * Shows files through an asynchronous D-Bus call and falls back to opening their folders when the
 * session bus is not connected or the call ends in an error. The fallback reduces the paths to
 * distinct folders and hands each to one replaceable opener, held in a function-local static. A
 * folder that fails to open is only logged, so the caller learns nothing of the outcome.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcFileManager, "velmora.filemanager")

FileManager::FolderOpener& folderOpener() {
    static FileManager::FolderOpener opener = [](const QUrl& folder) {
        return QDesktopServices::openUrl(folder);
    };
    return opener;
}

void openFolders(const QStringList& paths) {
    for (const QString& folder : FileManager::foldersOf(paths)) {
        if (!folderOpener()(QUrl::fromLocalFile(folder))) {
            qCWarning(lcFileManager) << "Could not open the folder" << folder;
        }
    }
}

} // namespace

void FileManager::setFolderOpener(FolderOpener opener) {
    folderOpener() = std::move(opener);
}

QStringList FileManager::foldersOf(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        // The last path component is dropped without looking at the disk: /m/a.flac and /m/b.flac
        // both give /m, which is listed once.
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder)) {
            folders.append(folder);
        }
    }
    return folders;
}

void FileManager::showItems(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    QStringList uris;
    for (const QString& path : paths) {
        // ShowItems takes URIs, not paths; full encoding turns a space into %20 and a "#" in a
        // file name into %23.
        uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolders(paths);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The paths are captured by value because showItems has returned by the time the answer
    // arrives. The watcher has no parent and must delete itself, through deleteLater since its own
    // signal is still being delivered.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, paths](QDBusPendingCallWatcher*) {
                         const QDBusPendingReply<> reply = *watcher;
                         if (reply.isError()) {
                             qCInfo(lcFileManager) << "No file manager answered:" << reply.error().message();
                             openFolders(paths);
                         }
                         watcher->deleteLater();
                     });
}
