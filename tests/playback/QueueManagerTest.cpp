/*
 * Exercises the play queue through its public calls: filling, stepping, moving, removing,
 * shuffling, saving and restoring. A fixture supplies preferences in a temporary home and a loader
 * that turns saved ids into tracks, and a log collects the notices. Mutations change the queue at
 * once, but their notices wait for the event loop, so tests must run it before judging what was
 * announced. Saves are delayed as well and need either enough time or an explicit request.
 * Restoring happens while the manager is constructed, so stored values and the library must be set
 * up first.
 */
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

Track makeTrack(std::int64_t id) {
    Track t;
    t.id = id;
    t.title = QStringLiteral("Track %1").arg(id);
    return t;
}

QList<Track> tracks(std::initializer_list<std::int64_t> ids) {
    QList<Track> out;
    for (auto id : ids) out.append(makeTrack(id));
    return out;
}

// Ids start at 1, so in an unshuffled range the track at index i has id i + 1.
QList<Track> range(int n) {
    QList<Track> out;
    for (int i = 1; i <= n; ++i) out.append(makeTrack(i));
    return out;
}

QList<std::int64_t> idsOf(const QList<Track>& list) {
    QList<std::int64_t> out;
    for (const auto& t : list) out.append(t.id);
    return out;
}

// Records the queue's notices as "name:value" in order.
struct NoticeLog {
    QObject owner;
    QStringList entries;
    // The observers capture this object's address, so a log has to stay where it was built.
    NoticeLog() {
        auto& center = NotificationCenter::defaultCenter();
        center.addObserver(&owner, Notifications::queueDidChange, [this](const Notification&) { entries << "queue"; });
        center.addObserver(&owner, Notifications::trackDidChange, [this](const Notification& n) {
            entries << "index:" + QString::number(n.userInfo.value("trackIndex").toInt());
        });
        center.addObserver(&owner, Notifications::shuffleModeChanged, [this](const Notification& n) {
            entries << QString("shuffle:") + (n.userInfo.value("shuffleEnabled").toBool() ? "on" : "off");
        });
        center.addObserver(&owner, Notifications::repeatModeChanged, [this](const Notification& n) {
            entries << "repeat:" + n.userInfo.value("repeatMode").toString();
        });
    }
    // Runs the event loop long enough for waiting notices to arrive, then empties the log, so each
    // call reports just what happened since the previous one. Calling it and dropping the result
    // discards notices from the setup steps.
    QStringList take() {
        Polling::runFor(20);
        QStringList out = entries;
        entries.clear();
        return out;
    }
};

class QueueManagerTest : public ::testing::Test {
protected:
    // Notices a test left on the main queue must not reach the next test's log.
    void TearDown() override { Polling::runFor(20); }

    TempHome home;
    // Built from home's path, so it has to be declared after home.
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(home.configHome() + "/p.json", 0.05);
    // The ids the loader can still find. The loader reads this list when it is called, so a test
    // simulates deleted tracks by changing it before make().
    QList<std::int64_t> library = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99};

    // Builds a manager on the current preferences, which restores whatever they hold. The loader
    // keeps the requested order and repeated ids but silently leaves out unknown ones, so its
    // answer can be shorter than the request and the manager cannot reuse a saved index
    // unadjusted.
    std::unique_ptr<QueueManager> make() {
        return std::make_unique<QueueManager>(*prefs, [this](const QList<std::int64_t>& ids) {
            QList<Track> out;
            for (auto id : ids) {
                if (library.contains(id)) out.append(makeTrack(id));
            }
            return out;
        });
    }
};

} // namespace

TEST_F(QueueManagerTest, SetQueueClampsTheStartIndexAndAnnouncesAfterReturning) {
    auto q = make();
    NoticeLog log;
    // A start index means nothing in an empty queue, so 3 becomes -1, the value for no current
    // track.
    q->setQueue({}, 3);
    EXPECT_EQ(q->currentIndex(), -1);
    EXPECT_TRUE(log.entries.isEmpty()) << "notices are handed to the main queue, never delivered inline";
    EXPECT_EQ(log.take(), (QStringList{"queue", "index:-1"}));

    // With four tracks the valid range is 0 to 3: 9 is pulled down to 3, and -2 below is pulled up
    // to 0.
    q->setQueue(range(4), 9);
    EXPECT_EQ(q->currentIndex(), 3);
    q->setQueue(range(4), -2);
    EXPECT_EQ(q->currentIndex(), 0);
    // No event loop runs between setQueue and these reads, so on this thread the published state
    // has to be up to date when the call returns.
    EXPECT_EQ(q->publishedQueue().size(), 4);
    EXPECT_EQ(q->publishedCurrentIndex(), 0);
}

// Index 6 refers to the given list, where it holds id 7. That track moves to position 0 and starts
// the history; the others may land anywhere, so only the sorted ids are compared, which shows that
// none was lost or doubled.
TEST_F(QueueManagerTest, ShuffledSetQueuePutsTheChosenTrackFirst) {
    auto q = make();
    q->setShuffleEnabled(true);
    q->setQueue(range(10), 6);
    EXPECT_EQ(q->currentIndex(), 0);
    EXPECT_EQ(q->currentTrack()->id, 7);
    EXPECT_EQ(q->shuffleHistory(), QList<int>{0});
    auto ids = idsOf(q->queue());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, idsOf(range(10)));
}

TEST_F(QueueManagerTest, AddToQueueAnnouncesTheIndexOnlyWhenPositionZeroIsCurrent) {
    auto q = make();
    NoticeLog log;
    // Adding to an empty queue also selects the first track, moving the index from -1 to 0.
    q->addToQueue(tracks({1, 2}));
    EXPECT_EQ(q->currentIndex(), 0);
    EXPECT_EQ(log.take(), (QStringList{"queue", "index:0"}));
    q->addToQueue(tracks({3}));
    // The index was already 0 and stays 0, yet it is announced again. Listeners therefore cannot
    // take an index notice as proof that the track changed.
    EXPECT_EQ(log.take(), (QStringList{"queue", "index:0"}));
    q->jumpToTrack(1);
    log.take();
    q->addToQueue(tracks({4}));
    EXPECT_EQ(log.take(), (QStringList{"queue"}));
}

// A whole library played from a list is a queue of 100,000 tracks: stepping through it, saving it and
// publishing it share the one list the page handed over instead of copying every track.
TEST_F(QueueManagerTest, PlayingSteppingAndSavingLeaveTheGivenListShared) {
    auto q = make();
    // Const, so that reading it here cannot detach it from the queue's copy. A single non-const
    // access inside the manager would detach its list and fail the sharing checks below.
    const QList<Track> given = range(12);
    q->setQueue(given, 2);
    ASSERT_TRUE(q->jumpToTrack(5));
    ASSERT_TRUE(q->nextTrack());
    ASSERT_TRUE(q->previousTrack());
    ASSERT_TRUE(q->currentTrack());
    q->savePendingChanges();
    Polling::runFor(20);
    EXPECT_EQ(idsOf(q->queue()), idsOf(given));
    EXPECT_TRUE(q->queue().isSharedWith(given));
    EXPECT_TRUE(q->publishedQueue().isSharedWith(given));
}

TEST_F(QueueManagerTest, PlayNextInsertsAfterTheCurrentTrack) {
    auto q = make();
    q->setQueue(tracks({1, 2, 3}), 2);
    // The current track is the last one, so inserting behind it amounts to appending.
    q->playNext(tracks({8}));
    EXPECT_EQ(idsOf(q->queue()), (QList<std::int64_t>{1, 2, 3, 8}));
    q->jumpToTrack(0);
    q->playNext(tracks({9, 10}));
    EXPECT_EQ(idsOf(q->queue()), (QList<std::int64_t>{1, 9, 10, 2, 3, 8}));

    q->clearQueue();
    // On an empty queue playNext selects nothing. The insert position is still index + 1, here 0,
    // which is why 6 lands in front of 5 and the next step starts with 6.
    q->playNext(tracks({5}));
    EXPECT_EQ(q->currentIndex(), -1);
    q->playNext(tracks({6}));
    EXPECT_EQ(idsOf(q->queue()), (QList<std::int64_t>{6, 5}));
    EXPECT_EQ(q->nextTrack()->id, 6);
}

TEST_F(QueueManagerTest, SteppingHonoursTheRepeatModes) {
    auto q = make();
    NoticeLog log;
    q->setQueue(tracks({1, 2, 3}), 2);
    log.take();

    // With repeat off, a step past either end returns nothing, keeps the index and stays silent.
    EXPECT_FALSE(q->hasNext());
    EXPECT_FALSE(q->nextTrack().has_value());
    EXPECT_TRUE(log.take().isEmpty());
    q->jumpToTrack(0);
    log.take();
    EXPECT_FALSE(q->previousTrack().has_value());
    EXPECT_TRUE(log.take().isEmpty());

    q->setRepeatMode(RepeatMode::All);
    EXPECT_EQ(log.take(), QStringList{"repeat:all"});
    // Repeat all wraps both ways: back from index 0 to 2, then forward from 2 to 0.
    EXPECT_EQ(q->previousTrack()->id, 3);
    EXPECT_EQ(q->nextTrack()->id, 1);
    EXPECT_EQ(log.take(), (QStringList{"index:2", "index:0"}));

    // Setting a mode that is already set is announced again, unlike switching shuffle off twice.
    q->setRepeatMode(RepeatMode::One);
    q->setRepeatMode(RepeatMode::One);
    EXPECT_EQ(log.take(), (QStringList{"repeat:one", "repeat:one"}));
    // Repeat one answers every step with the current track. Both real steps still announce index
    // 0, while peeking adds no notice, so exactly two are expected below.
    EXPECT_EQ(q->peekNextTrack()->id, 1);
    EXPECT_EQ(q->nextTrack()->id, 1);
    EXPECT_EQ(q->previousTrack()->id, 1);
    EXPECT_EQ(q->currentIndex(), 0);
    EXPECT_EQ(log.take(), (QStringList{"index:0", "index:0"}));
}

// History stores queue positions, not track ids. Stepping back retraces 7, 4, 0 instead of going
// to the position before the current one, and with repeat off it ends at the oldest entry.
TEST_F(QueueManagerTest, ShuffleHistoryStepsBackThroughJumps) {
    auto q = make();
    q->setShuffleEnabled(true);
    q->setQueue(range(10), 0);
    q->jumpToTrack(4);
    q->jumpToTrack(7);
    q->jumpToTrack(2);
    EXPECT_EQ(q->shuffleHistory(), (QList<int>{0, 4, 7, 2}));
    q->previousTrack();
    EXPECT_EQ(q->currentIndex(), 7);
    q->previousTrack();
    EXPECT_EQ(q->currentIndex(), 4);
    q->previousTrack();
    EXPECT_EQ(q->currentIndex(), 0);
    EXPECT_FALSE(q->previousTrack().has_value());
}

TEST_F(QueueManagerTest, ShuffleRepeatAllWrapsWithoutReshuffling) {
    auto q = make();
    q->setShuffleEnabled(true);
    q->setRepeatMode(RepeatMode::All);
    q->setQueue(range(5), 0);
    const auto order = idsOf(q->queue());
    // Four steps lead from index 0 to index 4, the last of five. The fifth, below, wraps to the
    // start, keeps the shuffled order and restarts the history with position 0 alone.
    for (int i = 0; i < 4; ++i) q->nextTrack();
    EXPECT_EQ(q->nextTrack()->id, order[0]);
    EXPECT_EQ(idsOf(q->queue()), order);
    EXPECT_EQ(q->shuffleHistory(), QList<int>{0});
}

TEST_F(QueueManagerTest, HistoryKeepsTheLastHundred) {
    auto q = make();
    q->setShuffleEnabled(true);
    q->setQueue(range(5), 0);
    // 150 jumps overflow the limit of 100. The oldest entries are dropped, so the newest, 149 % 5
    // = 4, is still at the end.
    for (int i = 0; i < 150; ++i) q->jumpToTrack(i % 5);
    const auto history = q->shuffleHistory();
    ASSERT_EQ(history.size(), 100);
    EXPECT_EQ(history.last(), 149 % 5);
}

// One removal: the queue and current index before, the position to remove, and the state
// afterwards. indexNotice says whether a notice carrying expectedIndex should appear.
struct RemovalCase {
    const char* name;
    QList<std::int64_t> queue;
    int current;
    int remove;
    QList<std::int64_t> expectedQueue;
    int expectedIndex;
    bool indexNotice;
};

class QueueRemovalTest : public QueueManagerTest, public ::testing::WithParamInterface<RemovalCase> {};

// Removing the current track leaves the position to its follower: in 1, 2, 3 with index 1 current,
// index 1 then holds id 3. Without a follower the new last track becomes current, and an emptied
// queue gives -1. Removing an earlier track lowers the index by one without an index notice,
// because the same track is still current.
TEST_P(QueueRemovalTest, KeepsTheIndexOnTheRightTrack) {
    const RemovalCase& c = GetParam();
    auto q = make();
    QList<Track> list;
    for (auto id : c.queue) list.append(makeTrack(id));
    q->setQueue(list, c.current);
    NoticeLog log;
    // The notices from setQueue are still waiting and include an index, which could be mistaken
    // for one from the removal.
    log.take();
    q->removeTrack(c.remove);
    EXPECT_EQ(idsOf(q->queue()), c.expectedQueue);
    EXPECT_EQ(q->currentIndex(), c.expectedIndex);
    const QStringList notices = log.take();
    EXPECT_EQ(notices.contains("index:" + QString::number(c.expectedIndex)), c.indexNotice) << notices.join(',').toStdString();
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueRemovalTest,
    ::testing::Values(RemovalCase{"CurrentKeepsPosition", {1, 2, 3}, 1, 1, {1, 3}, 1, true},
                      RemovalCase{"CurrentLastMakesNewLastCurrent", {1, 2, 3}, 2, 2, {1, 2}, 1, true},
                      RemovalCase{"OnlyTrack", {1}, 0, 0, {}, -1, true},
                      RemovalCase{"BeforeCurrentShifts", {1, 2, 3}, 2, 0, {2, 3}, 1, false},
                      RemovalCase{"AfterCurrent", {1, 2, 3}, 0, 2, {1, 2}, 0, false},
                      RemovalCase{"OutsideIgnored", {1, 2}, 0, 5, {1, 2}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueManagerTest, MovingFollowsTheCurrentTrack) {
    auto q = make();
    q->setQueue(range(8), 5);
    // Moving the current track takes the index along, from 5 to 1.
    q->moveTrack(5, 1);
    EXPECT_EQ(q->currentIndex(), 1);
    q->setQueue(range(8), 3);
    // Taking a track from before the current one and putting it behind shifts the index from 3 to
    // 2, still on id 4. The move back to the front raises it to 3 again.
    q->moveTrack(0, 6);
    EXPECT_EQ(q->currentIndex(), 2);
    EXPECT_EQ(q->currentTrack()->id, 4);
    q->moveTrack(6, 0);
    EXPECT_EQ(q->currentIndex(), 3);
    NoticeLog log;
    log.take();
    // A move onto itself and a move from an invalid position both change nothing and announce
    // nothing.
    q->moveTrack(2, 2);
    q->moveTrack(-1, 2);
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(QueueManagerTest, ShuffleOffRestoresTheGivenOrderWithTheSameCurrentTrack) {
    auto q = make();
    q->setQueue(range(6), 0);
    q->moveTrack(0, 5); // play order only
    q->setShuffleEnabled(true);
    q->jumpToTrack(3);
    // Which track sits at position 3 after shuffling is random, so its id is remembered instead of
    // assumed.
    const auto current = q->currentTrack()->id;
    NoticeLog log;
    log.take();
    q->setShuffleEnabled(false);
    // The order restored is the one given to setQueue, 1 to 6, not the 2, 3, 4, 5, 6, 1 that the
    // move had produced.
    EXPECT_EQ(idsOf(q->queue()), idsOf(range(6)));
    EXPECT_EQ(q->currentTrack()->id, current);
    EXPECT_TRUE(q->shuffleHistory().isEmpty());
    // Shuffle is already off, so this second call must add nothing to the three notices expected
    // below.
    q->setShuffleEnabled(false);
    EXPECT_EQ(log.take(), (QStringList{"queue", "index:" + QString::number(q->currentIndex()), "shuffle:off"}));
}

TEST_F(QueueManagerTest, ShuffleOffWithoutACurrentTrackSelectsTheFirst) {
    auto q = make();
    q->setShuffleEnabled(true);
    // playNext fills the queue without selecting anything, which leaves tracks but no current one.
    q->playNext(tracks({1, 2, 3}));
    EXPECT_EQ(q->currentIndex(), -1);
    q->setShuffleEnabled(false);
    EXPECT_EQ(q->currentIndex(), 0);
}

TEST_F(QueueManagerTest, ManyQuickChangesSaveOnceWithTheLastState) {
    auto q = make();
    int writes = 0;
    QObject::connect(prefs.get(), &Preferences::changed, [&](const QString& key) {
        if (key == "queueTrackIDs") ++writes;
    });
    // The additions take at least 200 ms in total, and no write may happen during them. The 700 ms
    // afterwards have to be enough for the single delayed save, which then holds all 20 ids.
    for (int i = 1; i <= 20; ++i) {
        q->addToQueue(tracks({i}));
        Polling::runFor(10);
    }
    EXPECT_EQ(writes, 0);
    Polling::runFor(700);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prefs->numberListValue("queueTrackIDs")->size(), 20);
    EXPECT_EQ(prefs->integerValue("queueCurrentIndex"), 0);
    EXPECT_EQ(prefs->stringValue("repeatMode"), QString("off"));
    EXPECT_EQ(prefs->boolValue("shuffleEnabled"), false);
}

TEST_F(QueueManagerTest, AWaitingSaveIsWrittenAtOnceOnRequestAndOnlyOnce) {
    auto q = make();
    int writes = 0;
    QObject::connect(prefs.get(), &Preferences::changed, [&](const QString& key) {
        if (key == "queueTrackIDs") ++writes;
    });
    q->setQueue(tracks({4, 5, 6}), 2);
    // The write has to be complete when the call returns, since at quit no event loop would run
    // afterwards to finish it.
    q->savePendingChanges(); // as at quit, before the delay has passed
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(prefs->numberListValue("queueTrackIDs")->size(), 3);
    EXPECT_EQ(prefs->integerValue("queueCurrentIndex"), 2);
    q->savePendingChanges();
    Polling::runFor(700); // the delayed write finds nothing left to do
    EXPECT_EQ(writes, 1);
}

TEST_F(QueueManagerTest, RestoreSkipsVanishedTracksAndKeepsTheCurrentTrack) {
    prefs->setNumberList("queueTrackIDs", {12, 99, 7});
    prefs->setInteger("queueCurrentIndex", 2);
    prefs->setString("repeatMode", "all");
    prefs->setBool("shuffleEnabled", true);
    // Has to come before make(), because the constructor already asks the loader for the tracks.
    library.removeAll(99);
    NoticeLog log;
    auto q = make();
    // Shuffle is restored as a switch only: the saved order is kept and not shuffled again.
    EXPECT_EQ(idsOf(q->queue()), (QList<std::int64_t>{12, 7}));
    // Saved index 2 meant id 7. With 99 gone from before it, the same track is now at index 1.
    EXPECT_EQ(q->currentIndex(), 1) << "track 7 was current before the restart";
    EXPECT_EQ(q->repeatMode(), RepeatMode::All);
    EXPECT_TRUE(q->isShuffleEnabled());
    EXPECT_TRUE(q->publishedIsShuffleEnabled());
    EXPECT_EQ(q->publishedQueue().size(), 2);
    // Restoring announces the queue and the index, but not the repeat and shuffle values it also
    // took over.
    EXPECT_EQ(log.take(), (QStringList{"queue", "index:1"}));
}

// The new index equals the number of surviving entries before the saved position, capped at the
// last track. For 1 to 6 with index 4 and ids 1, 3 and 6 gone, two survive before it, so index 2
// of 2, 4, 5 gives id 5. For 1 to 4 with index 2 and 3 and 4 gone, the result 2 is capped to 1,
// which is id 2. A saved index outside the list selects the first track instead.
TEST_F(QueueManagerTest, RestoredIndexFollowsTheSavedEntryPastVanishedOnes) {
    struct Case {
        const char* what;
        QList<double> saved;
        int savedIndex;
        QList<std::int64_t> gone;
        std::int64_t expectedCurrent;
    };
    const QList<Case> cases = {
        {"deleted before the current", {1, 2, 3, 4, 5, 6}, 3, {2}, 4},
        {"deleted after the current", {1, 2, 3, 4, 5, 6}, 3, {6}, 4},
        {"two deleted before, one after", {1, 2, 3, 4, 5, 6}, 4, {1, 3, 6}, 5},
        {"current itself deleted: the next survivor", {1, 2, 3, 4, 5, 6}, 2, {3}, 4},
        {"current and its followers deleted: the last survivor", {1, 2, 3, 4}, 2, {3, 4}, 2},
        {"repeated ids keep their own positions", {1, 5, 2, 5, 3}, 4, {2}, 3},
        {"first entry deleted while current", {1, 2, 3}, 0, {1}, 2},
        {"index outside the saved list: the first track", {1, 2, 3}, 7, {2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        library = {1, 2, 3, 4, 5, 6};
        for (auto id : c.gone)
            library.removeAll(id);
        prefs->setNumberList("queueTrackIDs", c.saved);
        prefs->setInteger("queueCurrentIndex", c.savedIndex);
        // Each case needs a new manager, since saved values are read during construction.
        auto q = make();
        ASSERT_TRUE(q->currentTrack().has_value());
        EXPECT_EQ(q->currentTrack()->id, c.expectedCurrent);
        EXPECT_EQ(q->publishedCurrentIndex(), q->currentIndex());
    }
}

TEST_F(QueueManagerTest, RestoreRefusesMalformedValues) {
    // One text entry spoils the whole list. Ids 1 and 3 exist in the library, so an empty queue
    // shows that the list was refused rather than filtered.
    prefs->setJson("queueTrackIDs", QJsonArray{1, "2", 3});
    prefs->setString("repeatMode", "sometimes");
    auto q = make();
    EXPECT_TRUE(q->queue().isEmpty());
    EXPECT_EQ(q->currentIndex(), -1);
    EXPECT_EQ(q->repeatMode(), RepeatMode::Off);
}

TEST_F(QueueManagerTest, MutationsFromOtherThreadsPublishOnTheMainThread) {
    auto q = make();
    QThread* publishedOn = nullptr;
    // The direct connection runs the lambda on whichever thread emits the signal. A queued one
    // would always run it on the manager's thread and hide an emission from the worker.
    QObject::connect(q.get(), &QueueManager::publishedStateChanged, q.get(), [&] { publishedOn = QThread::currentThread(); },
                     Qt::DirectConnection);
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            q->addToQueue(tracks({i}));
            q->nextTrack();
        }
    });
    // Joining blocks the main thread without running its event loop, so the worker's calls must
    // not wait for the main thread or this would deadlock. Publication follows once the loop runs
    // below.
    worker.join();
    Polling::runFor(50);
    EXPECT_EQ(q->publishedQueue().size(), 200);
    EXPECT_EQ(publishedOn, QCoreApplication::instance()->thread());
}
