#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// "Show in File Manager": asks the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to open the files' folders with the files selected. Where
// no file manager answers, each distinct folder is opened with the desktop's default handler. No shell
// command is ever built from a path. Main thread; returns at once.
class FileManager {
public:
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    static void showItems(const QStringList& paths);

    // Tests: replaces the fallback that opens a folder (QDesktopServices by default).
    static void setFolderOpener(FolderOpener opener);
    // The distinct folders holding `paths`, in first-seen order.
    static QStringList foldersOf(const QStringList& paths);
};
