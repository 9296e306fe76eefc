/*
 * Works out on the global queue which stations match the library's genres, then publishes the list
 * on the main queue. Each refresh takes a new generation number, and a result is kept only if its
 * number is still the newest. A shared counter of running reads lets the destructor wait until the
 * database is no longer in use.
 */
#include "playback/StationAvailability.h"

#include "shared/DispatchQueue.h"

#include <QPointer>

#include <condition_variable>
#include <mutex>

// Shared with each queued read, so the lock and the condition are still there for a worker that is
// just finishing as the destructor returns.
struct StationAvailability::InFlight {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0; // guarded by lock
};

namespace {

// SQLite folds case for ASCII letters only, in LOWER() and in LIKE alike.
char16_t foldAscii(char16_t c) {
    // "R" becomes "r", while "É" stays as it is.
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

QString foldedAscii(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        c = QChar(foldAscii(c.unicode()));
    }
    return folded;
}

// The keywords as the count query binds them (lower-cased by Qt), folded as LIKE compares them.
QStringList likePatterns(const QStringList& keywords) {
    QStringList patterns;
    patterns.reserve(keywords.size());
    for (const QString& keyword : keywords) {
        // Qt lowers accented letters too, but genres are folded for ASCII only: the keyword
        // "Métal" becomes "métal", which the genre "MÉTAL", folded to "mÉtal", does not contain.
        patterns << foldedAscii(keyword.toLower());
    }
    return patterns;
}

bool containsAny(const QString& foldedGenre, const QStringList& patterns) {
    // An empty list matches nothing, so a station without excluded keywords loses no genre.
    for (const QString& pattern : patterns) {
        if (foldedGenre.contains(pattern)) {
            return true;
        }
    }
    return false;
}

} // namespace

StationAvailability::StationAvailability(DatabaseManager& db, QObject* parent)
    : QObject(parent), db_(db), inFlight_(std::make_shared<InFlight>()) {}

StationAvailability::~StationAvailability() {
    std::unique_lock guard(inFlight_->lock);
    inFlight_->idle.wait(guard, [this] { return inFlight_->running == 0; });
}

bool StationAvailability::genreContains(const QString& genre, const QString& keyword) {
    return foldedAscii(genre).contains(foldedAscii(keyword.toLower()));
}

std::int64_t StationAvailability::countTracks(const QList<GenreTrackCount>& genres,
                                              const RadioStation& station) {
    const QStringList include = likePatterns(station.keywords);
    const QStringList exclude = likePatterns(RadioStation::excludedKeywords(station));
    std::int64_t count = 0;
    for (const GenreTrackCount& genre : genres) {
        const QString folded = foldedAscii(genre.name);
        if (containsAny(folded, include) && !containsAny(folded, exclude)) {
            // A genre is added once however many keywords it matches: 12 tracks under a genre that
            // matches two keywords count as 12.
            count += genre.count;
        }
    }
    return count;
}

QList<RadioStation> StationAvailability::matchStations(const QList<GenreTrackCount>& genres) {
    QStringList folded;
    folded.reserve(genres.size());
    for (const GenreTrackCount& genre : genres) {
        // A genre without tracks must not make a station appear.
        if (genre.count > 0) {
            folded << foldedAscii(genre.name);
        }
    }
    QList<RadioStation> kept;
    for (const RadioStation& station : RadioStation::builtInStations()) {
        const QStringList include = likePatterns(station.keywords);
        const QStringList exclude = likePatterns(RadioStation::excludedKeywords(station));
        for (const QString& genre : folded) {
            if (containsAny(genre, include) && !containsAny(genre, exclude)) {
                kept << station;
                // One matching genre is enough; going on would list the station again for the next
                // match.
                break;
            }
        }
    }
    return kept;
}

void StationAvailability::refresh() {
    // If refresh 2 starts before the answer of refresh 1 arrives, that answer carries 1, finds 2
    // here and is dropped.
    const std::uint64_t generation = ++generation_;
    {
        // Counted before the work is queued, so the destructor also waits for a read that has not
        // started.
        std::lock_guard guard(inFlight_->lock);
        ++inFlight_->running;
    }
    DispatchQueue::global().async(
        [db = &db_, inFlight = inFlight_, self = QPointer<StationAvailability>(this), generation] {
            QList<RadioStation> stations = matchStations(TrackDAO(*db).getGenreTrackCounts());
            DispatchQueue::main().async([self, generation, stations = std::move(stations)] {
                // The object may be gone by the time this runs, so it is checked before its
                // generation is read.
                if (self && self->generation_ == generation) {
                    self->stations_ = stations;
                    emit self->stationsChanged();
                }
            });
            // Lowered only after the read is done, as the count reaching zero lets the destructor
            // return.
            std::lock_guard guard(inFlight->lock);
            --inFlight->running;
            inFlight->idle.notify_all();
        });
}
