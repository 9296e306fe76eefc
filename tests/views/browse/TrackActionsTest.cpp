/*
 * Runs the actions of a track's menu directly, without any widget, against a real queue, player
 * and library. Queue and player actions are passed in as pointers to member functions, and the
 * tests look at the queue afterwards to see that just the one track was handed over. The playlist
 * test goes through the database and listens for the notification, while the wording test needs
 * only a Track value.
 */
#include "views/browse/TrackActions.h"

#include "database/PlaylistDAO.h"
#include "support/PlayerManagerFixture.h"

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

QList<std::int64_t> idsOf(const QList<Track>& tracks) {
    QList<std::int64_t> ids;
    for (const Track& track : tracks) {
        ids << track.id;
    }
    return ids;
}

class TrackActionsTest : public PlayerManagerFixture {};

} // namespace

TEST_F(TrackActionsTest, QueueActionsHandOverJustTheOneTrack) {
    const Track a = addTrack("a"), b = addTrack("b"), c = addTrack("c");
    struct Case {
        const char* what;
        TrackActions::QueueAction action;
        QList<std::int64_t> expected;
    };
    const Case cases[] = {
        {"add to queue appends", &QueueManager::addToQueue, {a.id, b.id, c.id}},
        {"play next goes behind the current track", &QueueManager::playNext, {a.id, c.id, b.id}},
    };
    for (const Case& c2 : cases) {
        // Each case starts again from a and b with a current. Appending c gives a, b, c, while
        // playing it next puts it right behind index 0 and gives a, c, b; the current index stays
        // 0 in both.
        queue.setQueue({a, b}, 0);
        TrackActions::applyQueueAction(queue, c, c2.action);
        EXPECT_EQ(idsOf(queue.queue()), c2.expected) << c2.what;
        EXPECT_EQ(queue.currentIndex(), 0) << c2.what;
    }
}

TEST_F(TrackActionsTest, PlayNowStartsOnlyThisTrack) {
    const Track a = addTrack("a"), b = addTrack("b"), c = addTrack("c");
    queue.setQueue({a, b}, 0);
    // Already queued: the queue jumps to it.
    TrackActions::applyPlayerAction(player(), b, &PlayerManager::playTrack);
    settle();
    // The queue keeps both tracks and only its index moves from 0 to 1.
    EXPECT_EQ(idsOf(queue.queue()), (QList<std::int64_t>{a.id, b.id}));
    EXPECT_EQ(queue.currentIndex(), 1);
    // Not queued: a queue of just this track, the other rows of its list not queued.
    TrackActions::applyPlayerAction(player(), c, &PlayerManager::playTrack);
    settle();
    EXPECT_EQ(idsOf(queue.queue()), QList<std::int64_t>{c.id});
    // The fatal check comes first because the next line dereferences the optional.
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, c.id);
}

TEST_F(TrackActionsTest, AddingToAPlaylistAnnouncesItEvenWhenTheTrackIsAlreadyThere) {
    const Track a = addTrack("a");
    Playlist playlist;
    playlist.name = "Mix";
    playlist.id = PlaylistDAO(library.db()).createPlaylist(playlist);
    ASSERT_GT(playlist.id, 0);
    QObject owner;
    QList<QVariant> announced;
    // The lambda writes to a local list by reference, and its entries are counted right after the
    // two calls, so the notification has to be delivered before addToPlaylist returns.
    NotificationCenter::defaultCenter().addObserver(&owner, Notifications::playlistContentChanged,
                                                    [&](const Notification& n) {
                                                        announced << n.userInfo.value("playlistId");
                                                    });
    TrackActions::addToPlaylist(library.db(), playlist, a);
    // The second call adds no entry, as the single id and the track count of 1 below show, yet it
    // is announced like the first, which makes two notifications.
    TrackActions::addToPlaylist(library.db(), playlist, a);
    ASSERT_EQ(announced.size(), 2);
    for (const QVariant& id : announced) {
        // The stored type is checked as well as the value, because toLongLong() would also convert
        // an int or a numeric string and hide a change of type from the observers.
        EXPECT_EQ(id.typeId(), QMetaType::LongLong);
        EXPECT_EQ(id.toLongLong(), playlist.id);
    }
    EXPECT_EQ(idsOf(PlaylistDAO(library.db()).getPlaylistTracks(playlist.id)), QList<std::int64_t>{a.id});
    EXPECT_EQ(scalar("SELECT track_count FROM playlists WHERE id = ?", {playlist.id}), "1");
}

TEST_F(TrackActionsTest, TheFavouriteItemIsWordedFromTheHeldValue) {
    Track track = addTrack("a");
    EXPECT_EQ(TrackActions::favoriteItemTitle(track), "Add to Favorites");
    // Only the copy in memory changes here. The wording has to follow that copy, since the
    // database still holds the flag the track was added with.
    track.isFavorite = true;
    EXPECT_EQ(TrackActions::favoriteItemTitle(track), "Remove from Favorites");
}
