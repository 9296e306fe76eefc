/*
 * Runs radio stations against a real library and queue, with a callback that records which track
 * would be played. Starting a station fills the queue with tracks matching its genres, and the
 * radio then follows the queue's notices to add more tracks or to stop. Those notices arrive
 * through the event loop, so tests spin it after changing the queue. The radio's own state notices
 * are counted by the fixture.
 */
#include "database/TrackDAO.h"
#include "playback/QueueManager.h"
#include "playback/RadioManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Throws for an unknown id, so a mistyped station fails the test instead of quietly playing
// another one.
const RadioStation& station(const QString& id) {
    for (const auto& s : RadioStation::builtInStations()) {
        if (s.id == id) return s;
    }
    throw std::logic_error("no station");
}

void spin(int ms = 30) {
    Polling::runFor(ms);
}

class RadioManagerTest : public ::testing::Test {
protected:
    TempHome home;
    TestLibrary library;
    Preferences prefs{home.configHome() + "/p.json"};
    // Has no track loader, as these tests fill the queue only through the radio or directly.
    QueueManager queue{prefs, nullptr};
    QList<std::int64_t> played;
    // Uses library, queue and played, so it is declared after all three.
    RadioManager radio{library.db(), queue, [this](const Track& t) { played << t.id; }};
    int stateNotices = 0;
    QObject owner;

    void SetUp() override {
        NotificationCenter::defaultCenter().addObserver(&owner, Notifications::radioStateChanged,
                                                        [this](const Notification&) { ++stateNotices; });
    }

    void addTracks(const QString& genre, int count) {
        TrackDAO dao(library.db());
        for (int i = 0; i < count; ++i) {
            AudioMetadata m = TestLibrary::metadata(genre + QString::number(i), genre + " " + QString::number(i));
            m.genre = genre;
            ASSERT_TRUE(dao.insertTrack(m));
        }
    }

    // Tracks without a genre count as an empty string, so they would show up in a comparison
    // instead of being missed.
    QSet<QString> queuedGenres() {
        QSet<QString> out;
        for (const auto& t : queue.queue()) out.insert(t.genreName.value_or(""));
        return out;
    }
};

} // namespace

TEST(RadioStationTest, TheBuiltInStationsAndTheirExclusions) {
    const auto& stations = RadioStation::builtInStations();
    ASSERT_EQ(stations.size(), 15);
    EXPECT_EQ(stations.first().id, "rock");
    EXPECT_EQ(stations.last().name, "Latin Radio");
    EXPECT_TRUE(RadioStation::excludedKeywords(station("metal")).isEmpty());
    EXPECT_TRUE(RadioStation::excludedKeywords(station("rock")).contains("punk"));
    EXPECT_TRUE(RadioStation::excludedKeywords(station("electronic")).contains("dub"));
    EXPECT_FALSE(RadioStation::excludedKeywords(station("electronic")).contains("rock"));
    // Only the id matches here, not the keywords, so equality does not depend on the other fields.
    EXPECT_EQ(station("rock"), (RadioStation{"rock", "", "", 0, {}}));
}

TEST_F(RadioManagerTest, AStationPlaysItsGenresButLeavesSpecificOnesToTheirStations) {
    addTracks("Classic Rock", 6);
    addTracks("Post-Punk", 3);
    addTracks("Jazz", 3);
    radio.startStation(station("rock"));
    EXPECT_TRUE(radio.isActive());
    // All six matching tracks fit into the first batch, which holds up to 20.
    EXPECT_EQ(queue.queue().size(), 6);
    EXPECT_EQ(queuedGenres(), QSet<QString>{"Classic Rock"});
    ASSERT_EQ(played.size(), 1);
    EXPECT_EQ(played.first(), queue.queue().first().id);
    // Read without spinning, so the state notices must have been delivered by the time
    // startStation returns. A successful start gives two, a start without matching tracks just
    // one.
    EXPECT_EQ(stateNotices, 2);

    radio.startStation(station("punk"));
    // Starting another station replaces the queue; no rock track is left in it.
    EXPECT_EQ(queuedGenres(), QSet<QString>{"Post-Punk"});
}

TEST_F(RadioManagerTest, AStationWithoutTracksStartsNothing) {
    addTracks("Jazz", 2);
    radio.startStation(station("metal"));
    EXPECT_FALSE(radio.isActive());
    EXPECT_TRUE(queue.queue().isEmpty());
    EXPECT_EQ(stateNotices, 1);
}

TEST_F(RadioManagerTest, TopsUpWithoutEverRepeatingATrack) {
    // More than two batches of 20, so the queue has to be topped up before its end is reached.
    addTracks("Techno", 45);
    radio.startStation(station("electronic"));
    ASSERT_EQ(queue.queue().size(), 20);
    spin();
    // Each step gets a short spin so that a top-up can arrive before the next one. The loop ends
    // when no next track exists, and the limit of 60 stops it if the queue never ran out.
    for (int i = 0; i < 60 && queue.nextTrack(); ++i) spin(5);
    spin();
    const auto all = queue.queue();
    QSet<std::int64_t> ids;
    for (const auto& t : all) ids.insert(t.id);
    // Equal counts of entries and distinct ids show that every track was queued exactly once.
    // Running out of new tracks does not end the station.
    EXPECT_EQ(all.size(), 45);
    EXPECT_EQ(ids.size(), 45);
    EXPECT_TRUE(radio.isActive());
}

TEST_F(RadioManagerTest, ATrackTheStationDidNotAddStopsIt) {
    addTracks("Blues", 8);
    addTracks("Jazz", 1);
    radio.startStation(station("blues"));
    spin();
    queue.clearQueue();
    // Lets the radio see the empty queue by itself, before the foreign track arrives.
    spin();
    EXPECT_TRUE(radio.isActive()) << "an empty queue keeps the station";
    Track foreign = TrackDAO(library.db()).searchTracks("Jazz", 1).first();
    queue.addToQueue({foreign});
    spin();
    EXPECT_FALSE(radio.isActive());
    // Stopping forgets the used ids but leaves the queue alone, so the listener's own track stays.
    EXPECT_TRUE(radio.usedTrackIds().isEmpty());
    EXPECT_FALSE(queue.queue().isEmpty());
}
