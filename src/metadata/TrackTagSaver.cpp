#include "metadata/TrackTagSaver.h"

#include "audio/tags/AudioFile.h"
#include "database/DatabaseManager.h"
#include "metadata/TrackNumberDetector.h"
#include "models/PlayableTrackPath.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>

namespace {

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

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

FieldChange<std::int64_t> trackNumberChange(const Track& track, const TrackEditSnapshot& snapshot) {
    const auto detected = snapshot.autoTrackNumbers.constFind(track.id);
    if (detected != snapshot.autoTrackNumbers.constEnd()) {
        return static_cast<std::int64_t>(*detected);
    }
    const QString text = snapshot.text(TagField::trackNumber);
    if (text == TrackNumberDetector::autoMarker() || text == TrackNumberDetector::partialMarker()) {
        return {};
    }
    return numberChange(text);
}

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
    static const QRegularExpression pattern(QStringLiteral("^[ \\t]*([+-]?[0-9]+)[ \\t]*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = match.capturedView(1).toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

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
        if (track.id > 0 && !libraryIds_.contains(track.id)) {
            libraryIds_ << track.id;
        }
    }
    if (libraryIds_.isEmpty()) {
        writeFiles();
    } else {
        updateLibrary();
    }
}

void TrackTagSaver::updateLibrary() {
    QSet<std::int64_t> artists, albums, genres, composers;
    QList<std::pair<std::int64_t, TrackTagChanges>> changes;
    for (const Track& track : snapshot_.tracks) {
        if (track.id <= 0) {
            continue;
        }
        for (const auto& [id, set] :
             {std::pair{track.artistId, &artists}, std::pair{track.albumId, &albums},
              std::pair{track.genreId, &genres}, std::pair{track.composerId, &composers}}) {
            if (id)
                set->insert(*id);
        }
        changes.append({track.id, libraryChanges(track, snapshot_)});
    }
    // From a worker, so the window keeps drawing while the database queue runs the transaction.
    DispatchQueue::global().async([this, self = QPointer(this), changes, artists, albums, genres, composers] {
        const Status status = db_.performTransaction([&](DatabaseManager::TransactionContext&) -> Status {
            TrackDAO dao(db_);
            for (const auto& [id, change] : changes) {
                if (Status updated = dao.updateTrackTags(id, change); !updated) {
                    return updated;
                }
            }
            dao.deleteOrphanedEntities(artists, albums, genres, composers);
            return {};
        });
        DispatchQueue::main().async([self, status] {
            if (self)
                self->libraryUpdated(status);
        });
    });
}

void TrackTagSaver::libraryUpdated(const Status& status) {
    if (!status) {
        anyFailed_ = true;
        emit statusChanged(QStringLiteral("The library could not be updated (%1), so no file was written.")
                               .arg(status.errorMessage()));
        finish();
        return;
    }
    QVariantMap info;
    info.insert(QStringLiteral("trackIds"), QVariant::fromValue(libraryIds_));
    NotificationCenter::defaultCenter().post(Notifications::trackMetadataChanged, {}, info);
    writeFiles();
}

void TrackTagSaver::writeFiles() {
    // The saver lives until finish(), which runs after the last of these reports: `this` stays valid here.
    DispatchQueue::global().async([this, self = QPointer(this)] {
        const bool libraryUpdated = !libraryIds_.isEmpty();
        const QString libraryNote =
            libraryUpdated ? QStringLiteral(" Database was updated successfully.") : QString();
        for (int i = 0; i < snapshot_.tracks.size(); ++i) {
            const Track& track = snapshot_.tracks.at(i);
            std::optional<QString> failure;
            // Writing one sub-track's tags would retag the whole album file.
            if (PlayableTrackPath::isCueSubTrack(track)) {
                failure =
                    quotedTitle(track) + QStringLiteral(" not written (part of a CUE sheet).") + libraryNote;
            } else if (const TagChanges changes = fileChanges(track, snapshot_); !changes.isEmpty()) {
                if (const auto error = AudioFile::writeTags(track.filePath, changes)) {
                    failure = QStringLiteral("File write failed for ") + quotedTitle(track) +
                              QStringLiteral(": ") + error->message + QLatin1Char('.') + libraryNote;
                }
            }
            DispatchQueue::main().async([self, handled = i + 1, failure] {
                if (self)
                    self->fileHandled(handled, failure);
            });
        }
        DispatchQueue::main().async([self] {
            if (self)
                self->finish();
        });
    });
}

void TrackTagSaver::fileHandled(int handled, const std::optional<QString>& failure) {
    if (failure) {
        anyFailed_ = true;
        emit statusChanged(*failure);
    }
    emit progressChanged(static_cast<double>(handled) / snapshot_.tracks.size());
}

void TrackTagSaver::finish() {
    emit finished(!anyFailed_);
    deleteLater();
}
