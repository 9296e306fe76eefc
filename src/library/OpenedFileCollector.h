#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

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
    // Why collect() would find nothing to open in `url` ("no such file or folder", …), for telling the
    // user who named it; nothing when it holds at least one audio file. A folder is walked only until
    // its first audio file.
    static std::optional<QString> whyNothingOpens(const QUrl& url);

private:
    enum class Kind { notLocal, missing, folder, notRegular, audio, notAudio };
    static Kind kindOf(const QString& path);
    // Appends the folder's audio files; with `firstOnly` it stops at the first. False when the folder
    // cannot be read.
    static bool walkFolder(const QString& folder, QStringList& found, bool firstOnly = false);
};
