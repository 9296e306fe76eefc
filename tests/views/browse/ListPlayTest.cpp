/*
 * Checks that playing one row of a track list puts the whole list into the queue and starts the
 * player at that row. The tests call ListPlay with the fixture's real queue and player, and call
 * settle() before they compare the playing track. Lists are compared by track id, in order, except
 * under shuffle. Cases in a loop share one queue, so each starts from what the case before it left
 * behind.
 */
#include "views/browse/ListPlay.h"

#include "app/AppServices.h"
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

class ListPlayTest : public PlayerManagerFixture {
protected:
    QList<Track> makeTracks(int count) {
        QList<Track> tracks;
        for (int i = 0; i < count; ++i) {
            tracks << addTrack(QStringLiteral("t%1").arg(i));
        }
        return tracks;
    }
    // Gives no value when the player has no track, so a comparison with an expected id fails
    // cleanly and nothing empty is dereferenced.
    std::optional<std::int64_t> playingId() {
        const std::optional<Track> current = player().currentTrack();
        return current ? std::optional(current->id) : std::nullopt;
    }
};

} // namespace

TEST_F(ListPlayTest, TheWholeListBecomesTheQueueWithThePlayedRowCurrent) {
    const QList<Track> tracks = makeTracks(10);
    struct Case {
        const char* what;
        QList<Track> list;
        Track played;
        int index;
    };
    // In the reversed list of ten, the track from position 2 sits at 9 - 2 = 7, so the expected
    // index follows the list that was passed and not the order in which the tracks were added.
    QList<Track> reversed(tracks.rbegin(), tracks.rend());
    QList<Track> withDuplicate = tracks.mid(0, 4);
    withDuplicate << tracks.at(1); // the same id again, at position 4
    const Case cases[] = {
        {"third row of ten", tracks, tracks.at(2), 2},
        {"the list in another order", reversed, tracks.at(2), 7},
        {"a duplicate id plays from its first position", withDuplicate, tracks.at(1), 1},
    };
    for (const Case& c : cases) {
        ListPlay::playTrack(queue, player(), c.played, c.list);
        settle();
        EXPECT_EQ(idsOf(queue.queue()), idsOf(c.list)) << c.what;
        EXPECT_EQ(queue.currentIndex(), c.index) << c.what;
        EXPECT_EQ(playingId(), c.played.id) << c.what;
        EXPECT_EQ(player().playbackState(), PlaybackState::playing) << c.what;
    }
}

TEST_F(ListPlayTest, ATrackOutsideTheListOrAnEmptyListChangesNothing) {
    const QList<Track> tracks = makeTracks(4);
    // Starts from a queue of two with the second track playing. Against an empty queue, a call
    // that cleared everything would look the same as one that changed nothing.
    ListPlay::playTrack(queue, player(), tracks.at(1), tracks.mid(0, 2));
    settle();
    const QList<std::int64_t> queued = idsOf(queue.queue());
    const int index = queue.currentIndex();
    struct Case {
        const char* what;
        Track played;
        QList<Track> list;
    };
    // The fourth track is outside the first case's list, which ends at the third. In both cases
    // the old queue, its index and the playing track must all survive.
    const Case cases[] = {
        {"id not in the list", tracks.at(3), tracks.mid(0, 3)},
        {"empty list", tracks.at(3), {}},
    };
    for (const Case& c : cases) {
        ListPlay::playTrack(queue, player(), c.played, c.list);
        settle();
        EXPECT_EQ(idsOf(queue.queue()), queued) << c.what;
        EXPECT_EQ(queue.currentIndex(), index) << c.what;
        EXPECT_EQ(playingId(), tracks.at(1).id) << c.what;
    }
}

TEST_F(ListPlayTest, WithShuffleOnThePlayedRowLeadsAndTheRestFollowsIt) {
    const QList<Track> tracks = makeTracks(6);
    queue.setShuffleEnabled(true);
    ListPlay::playTrack(queue, player(), tracks.at(4), tracks);
    settle();
    const QList<Track> queued = queue.queue();
    ASSERT_EQ(queued.size(), 6);
    // The played track is looked up through the queue's own index, so the check holds wherever
    // shuffle has placed it.
    EXPECT_EQ(queued.at(queue.currentIndex()).id, tracks.at(4).id);
    EXPECT_EQ(playingId(), tracks.at(4).id);
    // The order after a shuffle is not predictable, so both id lists are sorted first. Equal lists
    // then show that no track was lost or queued twice.
    QList<std::int64_t> sorted = idsOf(queued);
    std::sort(sorted.begin(), sorted.end());
    QList<std::int64_t> expected = idsOf(tracks);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST_F(ListPlayTest, TheHandlerOfAPageWithoutPlaybackDoesNothing) {
    const QList<Track> tracks = makeTracks(2);
    // Services with neither queue nor player still yield a handler that can be called. The real
    // queue has to be checked before the second handler runs, because that one fills it.
    AppServices none;
    ListPlay::handler(none)(tracks.at(0), tracks);
    AppServices services;
    services.queue = &queue;
    services.player = &player();
    EXPECT_TRUE(queue.queue().isEmpty());
    ListPlay::handler(services)(tracks.at(1), tracks);
    settle();
    EXPECT_EQ(queue.currentIndex(), 1);
    EXPECT_EQ(playingId(), tracks.at(1).id);
}
