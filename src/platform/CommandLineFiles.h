#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The files a launch was given: the program's arguments as the desktop entry's %U passes them
// (file:// URIs) or as a shell passes them (paths, relative to the launching process's folder).
namespace CommandLineFiles {

// Local-file URLs with absolute, clean paths, in the order given. Other URI schemes are dropped:
// the program plays local files only.
// A file:// URI naming this machine ("file:///…", "file://localhost/…", "file:/…") as a clean local-file
// URL; nothing for other schemes, other hosts and relative paths.
std::optional<QUrl> localFileUrl(const QString& uri);

QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory);

} // namespace CommandLineFiles
