#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// Turns the files and folders handed to the program into the audio files to open, in order: a file
// counts when its extension is a supported one, a folder is walked in depth (hidden entries too).
// Everything passed over is logged with its reason. Touches the file system only; any thread.
class OpenedFileCollector {
public:
    // Clean absolute paths, each at most once, in the order given (a folder's entries sorted by name,
    // a subfolder's files at the subfolder's place).
    static QStringList collect(const QList<QUrl>& urls);
    // The clean absolute path of a local file URL; empty for any other URL.
    static QString localPath(const QUrl& url);

private:
    static void walkFolder(const QString& folder, QStringList& found);
};
