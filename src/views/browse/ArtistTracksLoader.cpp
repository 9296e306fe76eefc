/*
 * Reads artists' tracks in the background. request() queues an id, pump() starts reads while slots
 * are free, and each answer returns to the main thread, where it is stored and announced before
 * the next read starts. The workers use only what they captured, so the members need no lock.
 */
#include "views/browse/ArtistTracksLoader.h"

#include "database/TrackDAO.h"
#include "shared/DispatchQueue.h"

#include <QPointer>

ArtistTracksLoader::ArtistTracksLoader(DatabaseManager* database, QObject* parent)
    : QObject(parent), database_(database), generation_(std::make_shared<std::uint64_t>(0)) {}

ArtistTracksLoader::~ArtistTracksLoader() = default;

void ArtistTracksLoader::request(std::int64_t artistId) {
    if (!database_ || loaded_.contains(artistId) || wanted_.contains(artistId)) {
        return;
    }
    // The id stays in this set until its answer is stored, which keeps a second request out while
    // the read is queued or running.
    wanted_.insert(artistId);
    queue_.append(artistId);
    pump();
}

const ArtistTracksInfo* ArtistTracksLoader::tracksInfo(std::int64_t artistId) const {
    const auto it = loaded_.constFind(artistId);
    return it == loaded_.cend() ? nullptr : &it.value();
}

void ArtistTracksLoader::renew() {
    // Reads already started carry the old number, so their answers no longer match and are
    // dropped.
    ++*generation_;
    loaded_.clear();
    queue_.clear();
    wanted_.clear();
    running_ = 0; // reads still running finish unseen
}

void ArtistTracksLoader::pump() {
    while (running_ < maxRunning && !queue_.isEmpty()) {
        const std::int64_t artistId = queue_.takeFirst();
        ++running_;
        ++started_;
        QPointer<ArtistTracksLoader> self(this);
        const std::uint64_t generation = *generation_;
        // The read takes along the number at its start and the shared counter: started at 3 and
        // answered after a renew(), it compares 3 with 4 and is ignored.
        std::shared_ptr<std::uint64_t> current = generation_;
        DatabaseManager* database = database_;
        // The database manager outlives every page: it is the process's, or a test's library.
        DispatchQueue::global().async([self, current, generation, database, artistId] {
            // Runs on a worker thread, so self must not be touched before the main queue is
            // reached.
            const QList<Track> tracks = TrackDAO(*database).getTracksByArtist(artistId);
            ArtistTracksInfo info = ArtistTracksInfo::from(tracks);
            DispatchQueue::main().async([self, current, generation, artistId, info = std::move(info)] {
                // The generation is read on the main thread only, where renew() changes it.
                if (!self || *current != generation) {
                    return;
                }
                self->running_ = std::max(0, self->running_ - 1);
                self->wanted_.remove(artistId);
                self->loaded_.insert(artistId, info);
                // Emitted after the insert, so a slot can call tracksInfo() for this artist
                // straight away.
                emit self->loaded(artistId);
                // The finished read has freed a slot for the next queued artist.
                self->pump();
            });
        });
    }
}
