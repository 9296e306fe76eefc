#pragma once

#include <QString>
#include <QStringList>

// A file's tags as read by mutagen, which shares no code with TagLib: what we wrote is checked by a
// reader other than the one that wrote it.
namespace MutagenReadBack {

// mutagen-inspect's "KEY=value" lines, without the lines that name the file and its stream.
QStringList lines(const QString& path);

// Whether a line holds a genre, in any tag type.
bool genreLine(const QString& line);

// The lines a write lost and gained besides the genre; empty when nothing else changed.
QString changedBesidesGenre(QStringList before, QStringList after);

} // namespace MutagenReadBack
