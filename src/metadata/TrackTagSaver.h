#pragma once

#include "audio/tags/TagChanges.h"
#include "database/TrackDAO.h"
#include "metadata/TrackEditSnapshot.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class DatabaseManager;

// Saves a track editor's edit so that the library and the files agree however the save ends. The
// library rows of the files to be written are first marked unread (their stored time cleared, in one
// committed transaction), so that a save killed at any later moment leaves them to the next start's
// check of every file's time, which reads them again. Then the files are written in batches, each file
// through a copy that replaces it only when its write worked; a file changed by another program since
// the sheet was opened is left alone. Last, one transaction gives the edit to the rows of the files that
// took it (and of CUE sub-tracks, whose sheet holds their tags), with the clean-up of emptied albums,
// artists, genres and composers; the rows of files that did not take it keep the file's values.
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
    // One track's part of the save, in the sheet's order.
    struct Item {
        Track track;
        TagChanges fileChanges;
        bool marked = false;       // a library row whose file is written: cleared stamp meanwhile
        double storedModified = 0; // the row's stamp before it was marked
        bool tookEdit = false;     // the row takes the library edit
    };

    void run();
    Status markRows();
    void writeFiles();
    void writeBatch(qsizetype from, qsizetype to);
    Status updateLibrary();
    void libraryUpdated(const Status& status, const QStringList& cueNotes);
    void fileHandled(int handled, const std::optional<QString>& failure);
    void finish();

    DatabaseManager& db_;
    const TrackEditSnapshot snapshot_;
    const QPointer<TrackTagSaver> self_{this}; // made on the main thread, handed to the worker's reports
    QList<Item> items_;                        // touched by the worker only, between start() and finish()
    QList<std::int64_t> libraryIds_;
    bool anyFailed_ = false;
};
