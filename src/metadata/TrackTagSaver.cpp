/*
 * Saves the editor's snapshot to the audio files and the library. start() builds one item per
 * track on the calling thread, then run() works in the background in a fixed order: mark the rows
 * as changed, write the files in batches, update the library. Results go back as blocks on the
 * main queue, which emit the signals and end with finish(). Marking comes first so that a save cut
 * short leaves rows whose files still count as changed. Each item's tookEdit decides whether its
 * library row receives the new tags.
 */
#include "metadata/TrackTagSaver.h"

#include "audio/tags/AudioFile.h"
#include "database/DatabaseManager.h"
#include "library/FolderWalker.h"
#include "metadata/EditedFileGuard.h"
#include "metadata/TrackNumberDetector.h"
#include "models/PlayableTrackPath.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace {

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

// Text of spaces alone clears the tag; other text is stored as typed, outer spaces included.
FieldChange<QString> textChange(const QString& text) {
    return blank(text) ? FieldChange<QString>::clear() : FieldChange<QString>(text);
}

// A number where one was typed, a clear for an emptied field, and no change for anything else: a
// stray letter must not remove a number from every edited file.
FieldChange<std::int64_t> numberChange(const QString& text) {
    if (const auto value = TrackTagSaver::number(text)) {
        return *value;
    }
    return blank(text) ? FieldChange<std::int64_t>::clear() : FieldChange<std::int64_t>();
}

// A number detected for this track wins over the field's text, which then holds a marker such as
// "Auto".
FieldChange<std::int64_t> trackNumberChange(const Track& track, const TrackEditSnapshot& snapshot) {
    const auto detected = snapshot.autoTrackNumbers.constFind(track.id);
    if (detected != snapshot.autoTrackNumbers.constEnd()) {
        return static_cast<std::int64_t>(*detected);
    }
    const QString text = snapshot.text(TagField::trackNumber);
    // A marker left in the field means this track had no number in its file name, so its present
    // number stays.
    if (text == TrackNumberDetector::autoMarker() || text == TrackNumberDetector::partialMarker()) {
        return {};
    }
    return numberChange(text);
}

// The title is left out for several tracks even when it is marked, since one text would give them
// all the same title.
bool saves(const TrackEditSnapshot& snapshot, TagField field) {
    return snapshot.fields.contains(field) && (field != TagField::title || !snapshot.severalTracks());
}

QString quotedTitle(const Track& track) {
    return QLatin1Char('"') + track.title + QLatin1Char('"');
}

} // namespace

TrackTagSaver::TrackTagSaver(DatabaseManager& db, TrackEditSnapshot snapshot)
    : db_(db), snapshot_(std::move(snapshot)) {}

std::optional<std::int64_t> TrackTagSaver::number(const QString& text) {
    // Takes one whole decimal number with an optional sign, with spaces or tabs around it: " 7 "
    // gives 7, while "3/12" and "7a" give nothing.
    static const QRegularExpression pattern(QStringLiteral("^[ \\t]*([+-]?[0-9]+)[ \\t]*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = match.capturedView(1).toLongLong(&ok);
    // A run of digits too large for 64 bits matches the pattern but fails here, and so counts as
    // not a number.
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Builds the change set for a track's library row; a field that is not to be saved keeps its
// default, which means no change. fileChanges() starts from this result, so a rule changed here
// reaches the files as well, except for the title and the date.
TrackTagChanges TrackTagSaver::libraryChanges(const Track& track, const TrackEditSnapshot& s) {
    TrackTagChanges c;
    if (saves(s, TagField::title)) {
        const QString title = s.text(TagField::title);
        // The title a rescan of a file without one would give; a sub-track keeps its sheet's title.
        if (!blank(title)) {
            c.title = title;
        } else if (!PlayableTrackPath::isCueSubTrack(track)) {
            c.title = TrackNumberDetector::fileNameOf(track.filePath);
        }
    }
    // Pairs each plain text field with the member it sets, so one loop handles them alike.
    const std::pair<TagField, FieldChange<QString> TrackTagChanges::*> texts[] = {
        {TagField::artist, &TrackTagChanges::artist},
        {TagField::albumArtist, &TrackTagChanges::albumArtist},
        {TagField::album, &TrackTagChanges::album},
        {TagField::genre, &TrackTagChanges::genre},
        {TagField::composer, &TrackTagChanges::composer}};
    for (const auto& [field, member] : texts) {
        if (saves(s, field))
            c.*member = textChange(s.text(field));
    }
    if (saves(s, TagField::trackNumber))
        c.trackNumber = trackNumberChange(track, s);
    if (saves(s, TagField::discNumber))
        c.discNumber = numberChange(s.text(TagField::discNumber));
    if (saves(s, TagField::year))
        c.year = numberChange(s.text(TagField::year));
    return c;
}

// Differs from the library's changes in two fields. A blank title clears the file's tag, where the
// library falls back to the file name. The year goes out as text: "2004-03-17" becomes the release
// date here, while numberChange() finds no number in it and leaves the library's year alone.
TagChanges TrackTagSaver::fileChanges(const Track& track, const TrackEditSnapshot& s) {
    const TrackTagChanges library = libraryChanges(track, s);
    TagChanges c;
    c.title = saves(s, TagField::title) ? textChange(s.text(TagField::title)) : FieldChange<QString>();
    c.artist = library.artist;
    c.albumArtist = library.albumArtist;
    c.album = library.album;
    c.trackNumber = library.trackNumber;
    c.discNumber = library.discNumber;
    // The file keeps the date as typed ("2004-03-17"); the library keeps its year.
    if (saves(s, TagField::year)) {
        const QString year = s.text(TagField::year).trimmed();
        c.releaseDate = year.isEmpty() ? FieldChange<QString>::clear() : FieldChange<QString>(year);
    }
    c.genre = library.genre;
    c.composer = library.composer;
    return c;
}

void TrackTagSaver::start() {
    for (const Track& track : snapshot_.tracks) {
        // Ids of 0 or less have no library row; a track listed twice is entered once.
        if (track.id > 0 && !libraryIds_.contains(track.id)) {
            libraryIds_ << track.id;
        }
        Item item;
        item.track = track;
        // Writing one sub-track's tags would retag the whole album file.
        if (!PlayableTrackPath::isCueSubTrack(track)) {
            item.fileChanges = fileChanges(track, snapshot_);
        }
        // Marked items are those whose row gets stored time 0 before the write: they are in the
        // library and have something to write.
        item.marked = track.id > 0 && !item.fileChanges.isEmpty();
        // An item with nothing to write, such as a CUE sub-track, counts as done from the start,
        // so its library row is still updated. The others have to wait for a successful write in
        // writeBatch().
        item.tookEdit = item.fileChanges.isEmpty();
        items_ << item;
    }
    // The saver lives until finish(), which runs after the worker's last report: `this` stays valid there.
    DispatchQueue::global().async([this] { run(); });
}

void TrackTagSaver::run() {
    // Blocks sent to the main queue carry this QPointer, which turns null when the saver is
    // destroyed, so a late block does nothing.
    const QPointer<TrackTagSaver> self = self_;
    if (!libraryIds_.isEmpty()) {
        // Has to succeed before any file is touched: a file written under an unmarked row could
        // keep old library values after an interrupted save.
        if (const Status marked = markRows(); !marked) {
            DispatchQueue::main().async([self, marked] {
                if (!self)
                    return;
                self->anyFailed_ = true;
                emit self->statusChanged(
                    QStringLiteral("The library could not be updated (%1), so no file was written.")
                        .arg(marked.errorMessage()));
                self->finish();
            });
            return;
        }
    }
    // Runs even when no track is in the library; the files are then written without any database
    // step.
    writeFiles();
    if (!libraryIds_.isEmpty()) {
        // Comes after the last batch, because it reads the tookEdit flags set there.
        const Status updated = updateLibrary();
        QStringList cueNotes;
        for (const Item& item : items_) {
            if (PlayableTrackPath::isCueSubTrack(item.track))
                cueNotes << quotedTitle(item.track) + QStringLiteral(" not written (part of a CUE sheet).");
        }
        DispatchQueue::main().async([self, updated, cueNotes] {
            if (self)
                self->libraryUpdated(updated, cueNotes);
        });
    }
    DispatchQueue::main().async([self] {
        if (self)
            self->finish();
    });
}

// Sets the stored time of each marked row to 0 and keeps the old time in the item, so that
// updateLibrary() can put it back if the file was not written. One transaction covers the rows,
// and the first failing update ends it with that error.
Status TrackTagSaver::markRows() {
    return db_.performTransaction([&](DatabaseManager::TransactionContext&) -> Status {
        for (Item& item : items_) {
            if (!item.marked)
                continue;
            const DatabaseRows rows = db_.queryOnQueue(
                QStringLiteral("SELECT date_modified FROM tracks WHERE id = ?"), {item.track.id});
            if (!rows.isEmpty()) {
                item.storedModified = rows.first().value(QStringLiteral("date_modified")).real().value_or(0);
            }
            // Stored time 0: the file counts as changed until the last step stores its new stamp.
            if (Status cleared = db_.executeOnQueue(
                    QStringLiteral("UPDATE tracks SET date_modified = 0 WHERE id = ?"), {item.track.id});
                !cleared) {
                return cleared;
            }
        }
        return {};
    });
}

void TrackTagSaver::writeFiles() {
    // A batch's copies exist side by side until they are renamed: the batch bounds the extra disk
    // space and memory, and still shares the flushes among its files.
    constexpr qsizetype kBatch = 32;
    // 70 items give the ranges 0 to 32, 32 to 64 and 64 to 70, the end excluded.
    for (qsizetype from = 0; from < items_.size(); from += kBatch) {
        writeBatch(from, std::min(items_.size(), from + kBatch));
    }
}

// Writes the files of one range and then reports each of its items, so progress moves on in steps
// of up to a batch.
void TrackTagSaver::writeBatch(qsizetype from, qsizetype to) {
    QList<AudioFile::TagWrite> writes;
    QList<qsizetype> rows;
    for (qsizetype i = from; i < to; ++i) {
        const Item& item = items_[i];
        if (!item.fileChanges.isEmpty()) {
            // The check below runs later, inside writeTags, so it captures its own copy of the
            // track.
            const Track track = item.track;
            writes << AudioFile::TagWrite{track.filePath, item.fileChanges,
                                          [track] { return EditedFileGuard::check(track); }};
            // Items without file changes are skipped, so a result's position differs from its
            // item's: if item 0 is skipped, result 0 belongs to item 1, and rows[0] holds that 1.
            rows << i;
        }
    }
    const QList<std::optional<TagWriteError>> results = AudioFile::writeTags(writes);
    QHash<qsizetype, QString> failures;
    for (qsizetype k = 0; k < results.size(); ++k) {
        Item& item = items_[rows[k]];
        if (!results[k]) {
            item.tookEdit = true;
            // Records the stamp this write left; without it a second save from the same sheet
            // would take our own change for someone else's.
            EditedFileGuard::wrote(item.track.filePath);
        } else if (item.track.id > 0) {
            // A library track keeps its old row values when the write fails, and the message says
            // so; a track outside the library gets a plain failure text.
            failures.insert(rows[k], quotedTitle(item.track) + QStringLiteral(" not written: ") +
                                         results[k]->message +
                                         QStringLiteral("; the library keeps the file's value."));
        } else {
            failures.insert(rows[k], QStringLiteral("File write failed for ") + quotedTitle(item.track) +
                                         QStringLiteral(": ") + results[k]->message + QLatin1Char('.'));
        }
    }
    const QPointer<TrackTagSaver> self = self_;
    // Covers the skipped items too, or the progress would not reach 1.
    for (qsizetype i = from; i < to; ++i) {
        const std::optional<QString> failure =
            failures.contains(i) ? std::optional<QString>(failures.value(i)) : std::nullopt;
        DispatchQueue::main().async([self, handled = static_cast<int>(i + 1), failure] {
            if (self)
                self->fileHandled(handled, failure);
        });
    }
}

// Gives the rows their new tags and stamps in one transaction, then removes the artists, albums,
// genres and composers this save left unused. The ids are collected from the tracks as the sheet
// was given them, since those are the entities that can lose their last track.
Status TrackTagSaver::updateLibrary() {
    QSet<std::int64_t> artists, albums, genres, composers;
    for (const Item& item : items_) {
        const Track& track = item.track;
        for (const auto& [id, set] :
             {std::pair{track.artistId, &artists}, std::pair{track.albumId, &albums},
              std::pair{track.genreId, &genres}, std::pair{track.composerId, &composers}}) {
            if (track.id > 0 && id)
                set->insert(*id);
        }
    }
    return db_.performTransaction([&](DatabaseManager::TransactionContext&) -> Status {
        TrackDAO dao(db_);
        for (const Item& item : items_) {
            const std::int64_t id = item.track.id;
            if (id <= 0)
                continue;
            // A failed write leaves the row's tags alone, so the library goes on showing what the
            // file holds.
            if (item.tookEdit) {
                if (Status updated = dao.updateTrackTags(id, libraryChanges(item.track, snapshot_)); !updated)
                    return updated;
            }
            // Rows that were not marked still have their stored time, so there is nothing to put
            // back.
            if (!item.marked)
                continue;
            // A written file's new stamp, so no check reads it again; an unwritten one's old stamp.
            const auto stamp = item.tookEdit ? FolderWalker::fileStamp(item.track.filePath) : std::nullopt;
            // Three outcomes: a written file stores its new time and size; a written file whose
            // stamp cannot be read keeps time 0 and so still counts as changed; an unwritten file
            // gets back the time markRows() saved.
            const Status stamped =
                stamp ? db_.executeOnQueue(
                            QStringLiteral("UPDATE tracks SET date_modified = ?, file_size = ? WHERE id = ?"),
                            {stamp->modified, stamp->size, id})
                      : db_.executeOnQueue(QStringLiteral("UPDATE tracks SET date_modified = ? WHERE id = ?"),
                                           {item.tookEdit ? 0.0 : item.storedModified, id});
            if (!stamped)
                return stamped;
        }
        // Has to follow the updates: before them the old entities are still in use by the edited
        // tracks.
        dao.deleteOrphanedEntities(artists, albums, genres, composers);
        return {};
    });
}

// Runs on the main thread after the library step. On failure it reports and posts no notification,
// since the rows do not hold the new values.
void TrackTagSaver::libraryUpdated(const Status& status, const QStringList& cueNotes) {
    if (!status) {
        anyFailed_ = true;
        emit statusChanged(
            QStringLiteral(
                "The library could not be updated (%1); it reads the files' tags again at the next start.")
                .arg(status.errorMessage()));
        return;
    }
    for (const QString& note : cueNotes) {
        // A sub-track whose file was left alone makes finished() report false, even though the
        // library took its edit.
        anyFailed_ = true;
        emit statusChanged(note + QStringLiteral(" Database was updated successfully."));
    }
    QVariantMap info;
    info.insert(QStringLiteral("trackIds"), QVariant::fromValue(libraryIds_));
    NotificationCenter::defaultCenter().post(Notifications::trackMetadataChanged, {}, info);
}

void TrackTagSaver::fileHandled(int handled, const std::optional<QString>& failure) {
    if (failure) {
        anyFailed_ = true;
        emit statusChanged(*failure);
    }
    // The count is the item's position plus one, so the last item gives exactly 1: with 40 tracks,
    // item 9 reports 10 / 40 = 0.25.
    emit progressChanged(static_cast<double>(handled) / snapshot_.tracks.size());
}

// The last block a save sends to the main queue. deleteLater() puts off the deletion until control
// is back in the event loop, so slots called directly by the signal can still use the saver.
void TrackTagSaver::finish() {
    emit finished(!anyFailed_);
    deleteLater();
}
