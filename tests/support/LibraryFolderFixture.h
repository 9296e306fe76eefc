#pragma once

#include <QSet>
#include <QString>

// Music folders made at test time for the scanner's tests: real FLAC files (copies of one tiny
// encoded tone per title), directory dates and whole-tree listings.
namespace LibraryFolderFixture {

// A tiny FLAC with the title (and artist "Artist", album "Album"), made once per test program.
QString fixtureFlac(const QString& title = QStringLiteral("Tone"));
// Copies the source to the path, making the folders on the way; false when it could not.
bool put(const QString& path, const QString& source = fixtureFlac());
bool writeText(const QString& path, const QByteArray& text);
// Directory dates have millisecond steps; a pause keeps "changed after the last scan" strict.
void settleDates();
// Sets the times of everything under the folder (itself included) to 2001, as a folder kept for
// years on another disk and moved in has.
void makeOld(const QString& folder);
// Every audio file below the folder, as the library should hold it.
QSet<QString> audioFilesBelow(const QString& folder);

} // namespace LibraryFolderFixture
