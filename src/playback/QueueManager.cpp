/*
 * Keeps a play order and an unshuffled order of the queued tracks, a current position that counts
 * in the play order, and the positions visited under shuffle. A mutator edits these inside a block
 * that holds queueLock_, and only after leaving the block does it publish, save and announce,
 * because those steps take the lock again and std::mutex is not recursive. Saving goes through one
 * waiting record that a later request replaces, and the constructor reads the same preference keys
 * back. A position of -1 stands for no current track.
 */
#include "playback/QueueManager.h"

#include "database/DatabaseManager.h"
#include "playback/QueueTrackLoader.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString kShuffleKey = QStringLiteral("shuffleEnabled");
const QString kRepeatKey = QStringLiteral("repeatMode");
const QString kTrackIdsKey = QStringLiteral("queueTrackIDs");
const QString kCurrentIndexKey = QStringLiteral("queueCurrentIndex");

bool onMainThread() { return DispatchQueue::main().isCurrent(); }

// Returns the first match, so when a track is queued twice the earlier copy is the one found; -1
// means the id is absent.
int firstIndexOf(const QList<Track>& tracks, std::int64_t id) {
    for (int i = 0; i < tracks.size(); ++i) {
        if (tracks[i].id == id) {
            return i;
        }
    }
    return -1;
}

// The saved index points into the saved id list; the loaded list is that list with the vanished
// ids left out, in order. The same entry comes back, or the first surviving one after it.
int restoredCurrentIndex(const QList<std::int64_t>& savedIds, const QList<Track>& loaded, int saved) {
    if (saved < 0 || saved >= savedIds.size()) {
        return 0;
    }
    // kept counts the entries before the saved position that were loaded. With saved ids 7, 8, 9,
    // saved position 1 and 8 gone, only 7 is counted, so the result is 1, where 9 now stands.
    int kept = 0;
    for (int i = 0; i < saved && kept < loaded.size(); ++i) {
        if (loaded[kept].id == savedIds[i]) {
            ++kept;
        }
    }
    // If nothing from the saved position onwards survived, kept equals the list size and is pulled
    // back to the last entry.
    return std::min(kept, static_cast<int>(loaded.size()) - 1);
}

} // namespace

QueueManager& QueueManager::shared() {
    static QueueManager* manager = new QueueManager(Preferences::standard(), [](const QList<std::int64_t>& ids) {
        return QueueTrackLoader::load(DatabaseManager::shared(), ids);
    });
    return *manager;
}

QueueManager::QueueManager(Preferences& preferences, TrackLoader loader)
    : preferences_(preferences), loader_(std::move(loader)) {
    restoreQueue();
}

QueueManager::~QueueManager() = default;

// ---- readers

QList<Track> QueueManager::queue() const {
    // QList shares its data until one side changes it, so this copy is cheap and the caller keeps
    // a stable snapshot.
    std::lock_guard lock(queueLock_);
    return queue_;
}

int QueueManager::currentIndex() const {
    std::lock_guard lock(queueLock_);
    return currentIndex_;
}

bool QueueManager::isShuffleEnabled() const {
    std::lock_guard lock(queueLock_);
    return isShuffleEnabled_;
}

RepeatMode QueueManager::repeatMode() const {
    std::lock_guard lock(queueLock_);
    return repeatMode_;
}

QList<int> QueueManager::shuffleHistory() const {
    std::lock_guard lock(queueLock_);
    return shuffleHistory_;
}

std::optional<Track> QueueManager::currentTrack() const {
    std::lock_guard lock(queueLock_);
    if (currentIndex_ < 0 || currentIndex_ >= queue_.size()) {
        return std::nullopt;
    }
    return queue_.at(currentIndex_);
}

bool QueueManager::hasNext() const {
    std::lock_guard lock(queueLock_);
    if (repeatMode_ == RepeatMode::One) {
        return true;
    }
    if (repeatMode_ == RepeatMode::All) {
        return !queue_.isEmpty();
    }
    return currentIndex_ < queue_.size() - 1;
}

std::optional<int> QueueManager::indexOfTrack(const Track& track) const {
    std::lock_guard lock(queueLock_);
    const int index = firstIndexOf(queue_, track.id);
    return index >= 0 ? std::optional(index) : std::nullopt;
}

std::optional<Track> QueueManager::peekNextTrack() const {
    std::lock_guard lock(queueLock_);
    const bool validCurrent = currentIndex_ >= 0 && currentIndex_ < queue_.size();
    if (repeatMode_ == RepeatMode::One && validCurrent) {
        return queue_.at(currentIndex_);
    }
    // Looks ahead without moving the position or touching the history. Past the last entry, repeat
    // all leads to entry 0.
    const int next = currentIndex_ + 1;
    if (next >= 0 && next < queue_.size()) {
        return queue_.at(next);
    }
    if (repeatMode_ == RepeatMode::All && !queue_.isEmpty()) {
        return queue_.at(0);
    }
    return std::nullopt;
}

// ---- mutators

void QueueManager::setQueue(const QList<Track>& tracks, int startIndex) {
    {
        std::lock_guard lock(queueLock_);
        queue_ = tracks;
        originalQueue_ = tracks;
        // Clamps the start into the list: with 3 tracks a start of 5 becomes 2 and -2 becomes 0,
        // while an empty list gives -1. It must be set before shuffleQueue, which brings the track
        // at this position to the front.
        currentIndex_ = std::min(static_cast<int>(tracks.size()) - 1, std::max(startIndex, 0));
        shuffleHistory_.clear();
        if (isShuffleEnabled_ && !queue_.isEmpty()) {
            shuffleQueue();
        }
    }
    afterChange(QueueNotice | IndexNotice);
}

void QueueManager::addToQueue(const QList<Track>& tracks) {
    bool indexNotice = false;
    {
        std::lock_guard lock(queueLock_);
        // The unshuffled order takes the new tracks as given. Under shuffle only the new ones are
        // mixed, so the order already queued stays put.
        originalQueue_.append(tracks);
        queue_.append(isShuffleEnabled_ ? shuffled(tracks) : tracks);
        if (currentIndex_ == -1 && !queue_.isEmpty()) {
            currentIndex_ = 0;
        }
        indexNotice = currentIndex_ == 0 && !tracks.isEmpty();
    }
    afterChange(QueueNotice | (indexNotice ? IndexNotice : 0u));
}

void QueueManager::playNext(const QList<Track>& tracks) {
    {
        std::lock_guard lock(queueLock_);
        // From position -1 the tracks go to the front. From position 2, two tracks land at 3 and
        // 4, the offset i keeping their order. The position itself does not move.
        const int p = currentIndex_ + 1;
        if (p <= queue_.size()) {
            for (int i = 0; i < tracks.size(); ++i) {
                queue_.insert(p + i, tracks[i]);
            }
        } else {
            queue_.append(tracks);
        }
        // Under shuffle, p counts in the shuffled order and means nothing in the original one, so
        // the tracks go to its end.
        if (!isShuffleEnabled_ && p <= originalQueue_.size()) {
            for (int i = 0; i < tracks.size(); ++i) {
                originalQueue_.insert(p + i, tracks[i]);
            }
        } else {
            originalQueue_.append(tracks);
        }
    }
    afterChange(QueueNotice);
}

void QueueManager::removeTrack(int index) {
    bool wasCurrent = false;
    {
        std::lock_guard lock(queueLock_);
        if (index < 0 || index >= queue_.size()) {
            return;
        }
        // Must be read before removeLocked, which can shift currentIndex_.
        wasCurrent = index == currentIndex_;
        removeLocked(index);
    }
    afterChange(QueueNotice | (wasCurrent ? IndexNotice : 0u));
}

// Takes one entry out of both orders, then repairs the current position and the history. The
// caller must have checked the index.
void QueueManager::removeLocked(int index) {
    const int c0 = currentIndex_;
    const std::int64_t id = queue_.at(index).id;
    // Matched by id because the two orders differ under shuffle; of duplicates, the first copy
    // goes.
    const int original = firstIndexOf(originalQueue_, id);
    if (original >= 0) {
        originalQueue_.removeAt(original);
    }
    queue_.removeAt(index);
    if (index < currentIndex_) {
        --currentIndex_;
    }
    // Removing the current track leaves the position where it is, now on the track that followed.
    // Only removal at the end steps back: 4 tracks at position 3 become 3 tracks at position 2.
    if (index == c0 && currentIndex_ >= queue_.size()) {
        currentIndex_ = static_cast<int>(queue_.size()) - 1;
    }
    if (isShuffleEnabled_ && !shuffleHistory_.isEmpty()) {
        // History entries are positions too: removing 2 from a history of 0, 2, 5 leaves 0, 4.
        shuffleHistory_.removeAll(index);
        for (int& entry : shuffleHistory_) {
            if (entry > index) {
                --entry;
            }
        }
        // Removing the current track can take its history entry along. Adding the position again
        // gives previousTrack an entry to drop: 0, 2 loses the 2 and becomes 0, 2 once more.
        if (!shuffleHistory_.isEmpty() && currentIndex_ >= 0 && !shuffleHistory_.contains(currentIndex_)) {
            appendHistory(currentIndex_);
        }
    }
    if (queue_.isEmpty()) {
        currentIndex_ = -1;
        originalQueue_.clear();
        shuffleHistory_.clear();
    }
}

void QueueManager::moveTrack(int from, int to) {
    {
        std::lock_guard lock(queueLock_);
        const int count = static_cast<int>(queue_.size());
        if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
            return;
        }
        queue_.move(from, to);
        // The current track stays current wherever the move puts it. At position 2, moving 0 to 3
        // shifts it to 1, and moving 4 to 1 shifts it to 3. As the track is the same, no index
        // notice follows.
        const int current = currentIndex_;
        if (from == current) {
            currentIndex_ = to;
        } else if (from < current && current <= to) {
            currentIndex_ = current - 1;
        } else if (to <= current && current < from) {
            currentIndex_ = current + 1;
        }
    }
    afterChange(QueueNotice);
}

void QueueManager::clearQueue() {
    {
        std::lock_guard lock(queueLock_);
        queue_.clear();
        originalQueue_.clear();
        shuffleHistory_.clear();
        currentIndex_ = -1;
    }
    afterChange(QueueNotice | IndexNotice);
}

std::optional<Track> QueueManager::nextTrack() {
    std::optional<Track> result;
    bool save = true;
    {
        std::lock_guard lock(queueLock_);
        if (repeatMode_ == RepeatMode::One) {
            // The same track is announced again, but there is nothing new to save.
            save = false;
            if (currentIndex_ >= 0 && currentIndex_ < queue_.size()) {
                result = queue_.at(currentIndex_);
            }
        } else {
            const int p = currentIndex_ + 1;
            if (p >= 0 && p < queue_.size()) {
                currentIndex_ = p;
                if (isShuffleEnabled_) {
                    appendHistory(p);
                }
                result = queue_.at(p);
            } else if (repeatMode_ == RepeatMode::All && !queue_.isEmpty()) {
                currentIndex_ = 0;
                if (isShuffleEnabled_) {
                    shuffleHistory_ = {0};
                }
                result = queue_.at(0);
            } else {
                // At the end of the queue nothing has changed, so nothing is saved or announced.
                return std::nullopt;
            }
        }
    }
    afterChange(IndexNotice, save);
    return result;
}

std::optional<Track> QueueManager::previousTrack() {
    std::optional<Track> result;
    bool save = true;
    {
        std::lock_guard lock(queueLock_);
        if (repeatMode_ == RepeatMode::One) {
            if (currentIndex_ >= 0 && currentIndex_ < queue_.size()) {
                result = queue_.at(currentIndex_);
            }
            save = false;
        } else if (isShuffleEnabled_ && shuffleHistory_.size() >= 2) {
            // Steps and jumps under shuffle append the position they reach, so the last entry is
            // dropped and the one before it is where playback came from: 0, 3, 1 leads back to 3.
            // Two entries are needed for one to remain.
            shuffleHistory_.removeLast();
            currentIndex_ = shuffleHistory_.last();
            result = queue_.value(currentIndex_);
        } else if (currentIndex_ - 1 >= 0) {
            currentIndex_ -= 1;
            result = queue_.value(currentIndex_);
        } else if (repeatMode_ == RepeatMode::All && !queue_.isEmpty()) {
            currentIndex_ = static_cast<int>(queue_.size()) - 1;
            result = queue_.constLast();
        } else {
            return std::nullopt;
        }
    }
    afterChange(IndexNotice, save);
    return result;
}

std::optional<Track> QueueManager::jumpToTrack(int index) {
    Track track;
    {
        std::lock_guard lock(queueLock_);
        if (index < 0 || index >= queue_.size()) {
            return std::nullopt;
        }
        currentIndex_ = index;
        if (isShuffleEnabled_) {
            appendHistory(index);
        }
        track = queue_.at(index);
    }
    afterChange(IndexNotice);
    return track;
}

void QueueManager::setShuffleEnabled(bool enabled) {
    {
        std::lock_guard lock(queueLock_);
        // Asking for the mode already set must not mix the queue again or drop the history.
        if (isShuffleEnabled_ == enabled) {
            return;
        }
        isShuffleEnabled_ = enabled;
        if (enabled) {
            if (!queue_.isEmpty()) {
                shuffleQueue();
            }
        } else {
            if (!originalQueue_.isEmpty()) {
                const bool hadCurrent = currentIndex_ >= 0 && currentIndex_ < queue_.size();
                // The order is about to change, so the track is carried over by id. With original
                // order A, B, C and C playing at shuffled position 0, the new position is 2. The 0
                // here is not looked up when there was no current track.
                const std::int64_t currentId = hadCurrent ? queue_.at(currentIndex_).id : 0;
                queue_ = originalQueue_;
                const int found = hadCurrent ? firstIndexOf(queue_, currentId) : -1;
                currentIndex_ = found >= 0 ? found : 0;
            }
            shuffleHistory_.clear();
        }
    }
    afterChange(QueueNotice | IndexNotice | ShuffleNotice);
}

void QueueManager::setRepeatMode(RepeatMode mode) {
    {
        std::lock_guard lock(queueLock_);
        repeatMode_ = mode;
    }
    updatePublishedState();
    persistQueue();
    const QString raw = repeatModeRawValue(mode);
    DispatchQueue::main().async([raw] {
        NotificationCenter::defaultCenter().post(Notifications::repeatModeChanged, {}, {{"repeatMode", raw}});
    });
}

// ---- shuffle and history

QList<Track> QueueManager::shuffled(QList<Track> tracks) const {
    auto* random = QRandomGenerator::system();
    // A Fisher-Yates shuffle. bounded excludes its argument, so j runs from i to the last entry:
    // with 4 tracks and i at 1, bounded(3) gives 0 to 2 and j is 1 to 3. Lists of zero or one
    // track skip the loop.
    for (qsizetype i = 0; i + 1 < tracks.size(); ++i) {
        const qsizetype j = i + static_cast<qsizetype>(random->bounded(static_cast<quint64>(tracks.size() - i)));
        tracks.swapItemsAt(i, j);
    }
    return tracks;
}

void QueueManager::shuffleQueue() {
    if (queue_.isEmpty()) {
        return;
    }
    const bool hadCurrent = currentIndex_ >= 0 && currentIndex_ < queue_.size();
    const std::int64_t currentId = hadCurrent ? queue_.at(currentIndex_).id : 0;
    queue_ = shuffled(queue_);
    // The current track moves to the front, so the rest of the queue lies ahead of it. Without the
    // swap, tracks mixed in before it would be passed over.
    if (hadCurrent) {
        const int at = firstIndexOf(queue_, currentId);
        if (at > 0) {
            queue_.swapItemsAt(0, at);
        }
    }
    currentIndex_ = 0;
    shuffleHistory_ = {0};
}

void QueueManager::appendHistory(int position) {
    shuffleHistory_.append(position);
    // The oldest entries fall off the front: the 101st position pushes out the first one.
    if (shuffleHistory_.size() > kHistoryLimit) {
        shuffleHistory_.remove(0, shuffleHistory_.size() - kHistoryLimit);
    }
}

// ---- publishing, saving, notices

void QueueManager::afterChange(unsigned notices, bool save) {
    // Must run without queueLock_, which the calls below take for themselves. The mirrors come
    // first: on the main thread they are up to date before a notice is even queued.
    updatePublishedState();
    if (save) {
        persistQueue();
    }
    if (notices & QueueNotice) {
        notifyQueueChanged();
    }
    if (notices & IndexNotice) {
        notifyCurrentIndexChanged();
    }
    if (notices & ShuffleNotice) {
        notifyShuffleModeChanged();
    }
}

void QueueManager::updatePublishedState() {
    QList<Track> queue;
    int index = -1;
    bool shuffle = false;
    RepeatMode repeat = RepeatMode::Off;
    {
        // Copies the state and releases the lock before publishing, so a slot connected to
        // publishedStateChanged can call the readers without deadlock.
        std::lock_guard lock(queueLock_);
        queue = queue_;
        index = currentIndex_;
        shuffle = isShuffleEnabled_;
        repeat = repeatMode_;
    }
    auto publish = [this, queue, index, shuffle, repeat] {
        publishedQueue_ = queue;
        publishedCurrentIndex_ = index;
        publishedIsShuffleEnabled_ = shuffle;
        publishedRepeatMode_ = repeat;
        Q_EMIT publishedStateChanged();
    };
    if (onMainThread()) {
        publish();
        return;
    }
    // QPointer turns null when the manager is destroyed, so a block that runs later does not write
    // to freed members.
    QPointer<QueueManager> self(this);
    DispatchQueue::main().async([self, publish] {
        if (self) {
            publish();
        }
    });
}

void QueueManager::persistQueue() {
    bool shuffle = false;
    QString repeat;
    QList<double> ids;
    int index = -1;
    {
        std::lock_guard lock(queueLock_);
        shuffle = isShuffleEnabled_;
        repeat = repeatModeRawValue(repeatMode_);
        ids.reserve(queue_.size());
        // Read through const: a loop over the list itself would copy every track the mirrors share.
        for (const Track& t : std::as_const(queue_)) {
            // A double holds whole numbers exactly up to 2 to the 53rd; savedTrackIds turns the
            // values back into integers.
            ids.append(static_cast<double>(t.id));
        }
        index = currentIndex_;
    }
    // Each request takes a new number and replaces the waiting record. Three changes in a row
    // within half a second start three timers, but the first two find a newer number and leave;
    // the third writes the final state.
    const std::uint64_t generation = ++persistGeneration_;
    {
        std::lock_guard lock(pendingSaveLock_);
        pendingSave_ = PendingSave{generation, shuffle, repeat, ids, index};
    }
    QPointer<QueueManager> self(this);
    DispatchQueue::main().asyncAfter(kPersistDelaySeconds, [self, generation] {
        if (self) {
            self->writePendingSave(generation);
        }
    });
}

void QueueManager::savePendingChanges() {
    writePendingSave(std::nullopt);
}

void QueueManager::writePendingSave(std::optional<std::uint64_t> generation) {
    std::optional<PendingSave> save;
    {
        std::lock_guard lock(pendingSaveLock_);
        // Without a generation, whatever waits is written. Once savePendingChanges has taken the
        // record, its timer finds nothing and returns.
        if (!pendingSave_ || (generation && pendingSave_->generation != *generation)) {
            return;
        }
        save.swap(pendingSave_);
    }
    preferences_.setBool(kShuffleKey, save->shuffle);
    preferences_.setString(kRepeatKey, save->repeat);
    preferences_.setNumberList(kTrackIdsKey, save->ids);
    preferences_.setInteger(kCurrentIndexKey, save->index);
}

void QueueManager::notifyQueueChanged() {
    DispatchQueue::main().async([] { NotificationCenter::defaultCenter().post(Notifications::queueDidChange); });
}

void QueueManager::notifyCurrentIndexChanged() {
    // Read afresh after the change, so with several threads the notice can carry a position newer
    // than the change that caused it.
    const int index = currentIndex();
    DispatchQueue::main().async([index] {
        NotificationCenter::defaultCenter().post(Notifications::trackDidChange, {}, {{"trackIndex", index}});
    });
}

void QueueManager::notifyShuffleModeChanged() {
    const bool enabled = isShuffleEnabled();
    DispatchQueue::main().async([enabled] {
        NotificationCenter::defaultCenter().post(Notifications::shuffleModeChanged, {}, {{"shuffleEnabled", enabled}});
    });
}

// ---- restore

QList<std::int64_t> QueueManager::savedTrackIds() const {
    const QJsonValue stored = preferences_.jsonValue(kTrackIdsKey);
    if (!stored.isArray()) {
        return {};
    }
    QList<std::int64_t> ids;
    for (const QJsonValue& item : stored.toArray()) {
        const double d = item.toDouble();
        if (!item.isDouble() || !std::isfinite(d) || d != std::floor(d)) {
            return {};
        }
        ids.append(item.toInteger());
    }
    return ids;
}

void QueueManager::restoreQueue() {
    const bool shuffle = preferences_.boolForKey(kShuffleKey);
    RepeatMode repeat = RepeatMode::Off;
    if (const auto raw = preferences_.stringValue(kRepeatKey)) {
        repeat = repeatModeFromRawValue(*raw).value_or(RepeatMode::Off);
    }
    {
        std::lock_guard lock(queueLock_);
        isShuffleEnabled_ = shuffle;
        repeatMode_ = repeat;
    }
    // The mirrors follow the restored switches even when no queue comes back.
    const QList<std::int64_t> ids = savedTrackIds();
    const QList<Track> tracks = ids.isEmpty() || !loader_ ? QList<Track>() : loader_(ids);
    if (tracks.isEmpty()) {
        updatePublishedState();
        return;
    }
    {
        std::lock_guard lock(queueLock_);
        queue_ = tracks;
        // Both orders start from the saved play order, the only one persistQueue stores.
        originalQueue_ = tracks;
        // A missing index becomes -1, which restoredCurrentIndex turns into 0.
        const int saved = static_cast<int>(preferences_.integerValue(kCurrentIndexKey).value_or(-1));
        currentIndex_ = restoredCurrentIndex(ids, tracks, saved);
    }
    updatePublishedState();
    notifyQueueChanged();
    notifyCurrentIndexChanged();
}
