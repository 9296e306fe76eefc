#pragma once

#include "audio/tags/TagChanges.h"
#include "database/TrackDAO.h"
#include "metadata/TrackEditSnapshot.h"

#include <QObject>
#include <QString>

#include <optional>

class DatabaseManager;

// Saves a track editor's edit: the library rows of all its library tracks in one transaction (with the
// clean-up of emptied albums, artists, genres and composers), then the tags into the audio files, one
// after another, each through a copy that replaces the file only when its write worked.
//
// The work runs off the main thread; progress and status reach the main thread as signals. The saver
// owns itself and goes once it finished, so closing the sheet mid-save is safe: the writes go on and
// their reports reach no one.
class TrackTagSaver : public QObject {
    Q_OBJECT
public:
    TrackTagSaver(DatabaseManager& db, TrackEditSnapshot snapshot);
    void start();

    // The library's and the file's edit of one track; what they differ in is the file's typed year.
    static TrackTagChanges libraryChanges(const Track& track, const TrackEditSnapshot& snapshot);
    static TagChanges fileChanges(const Track& track, const TrackEditSnapshot& snapshot);
    // A whole decimal number, with an optional sign; blanks around it are allowed.
    static std::optional<std::int64_t> number(const QString& text);

signals:
    // The share of the tracks whose file has been handled, 0 to 1.
    void progressChanged(double fraction);
    // The status line's text, each replacing the last.
    void statusChanged(const QString& text);
    // Every step ran; `complete` when the library and every file took the edit, so the sheet may close.
    void finished(bool complete);

private:
    void updateLibrary();
    void libraryUpdated(const Status& status);
    void writeFiles();
    void fileHandled(int handled, const std::optional<QString>& failure);
    void finish();

    DatabaseManager& db_;
    const TrackEditSnapshot snapshot_;
    QList<std::int64_t> libraryIds_;
    bool anyFailed_ = false;
};
