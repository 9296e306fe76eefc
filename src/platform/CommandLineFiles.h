#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The files a launch was given: the program's arguments as the desktop entry's %U passes them
// (file:// URIs) or as a shell passes them (paths, relative to the launching process's folder).
namespace CommandLineFiles {

// Local-file URLs with absolute, clean paths, in the order given. Other URI schemes are dropped:
// the program plays local files only.
QList<QUrl> urlsFromArguments(const QStringList& arguments, const QString& workingDirectory);

} // namespace CommandLineFiles
