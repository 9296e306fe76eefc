/*
 * Runs NowPlayingManager against a working player, queue and library and checks the state it
 * publishes: current track, queue, playback state, artwork and lyrics. Most tests put tracks and
 * prepared answers in place, create the manager with start(), drive the player or queue, and then
 * wait on the manager's getters. Lyrics come from a local HTTP server, and artwork comes either
 * from the ordinary source or from one that holds its answers until the test releases them.
 * Preparation has to come first, because the manager begins loading as soon as it sees a current
 * track. Short spins let queued deliveries arrive, so that a check for "nothing changed" means
 * something.
 */
#include "support/PlayerManagerFixture.h"

#include "database/AlbumDAO.h"
#include "metadata/ArtworkManager.h"
#include "metadata/TrackTagSaver.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "shared/Paths.h"
#include "support/LocalHttpServer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <mutex>

using namespace player_fixture;

namespace {

QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The assertion is fatal for this helper only: after a failed save the calling test carries on and
// fails later for want of the picture.
void writeImage(const QString& path, const QImage& image) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// An artwork source whose answers the test hands out, so a result can arrive late. Requests made
// off the main thread are the next-cover prefetch.
class HeldArtworkManager : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;

    // One recorded call. Album requests carry track id 0 and track requests an empty album title;
    // a null completion marks a request that has been answered.
    struct Request {
        std::int64_t trackId = 0;
        QString album;
        bool onMain = false;
        Completion completion;
    };

    // Only records the call, so the load stays open until answer() releases it. The thread is
    // noted here, at the moment of the call, because that is what separates a load for display
    // from a prefetch. The lock is needed since prefetches come from another thread.
    void loadTrackArtwork(const Track& track, Completion completion) override {
        std::lock_guard guard(mutex_);
        trackRequests_.push_back({track.id, {}, DispatchQueue::main().isCurrent(), std::move(completion)});
    }
    // The artist is ignored and the completion is kept without being called: a manager that falls
    // back to the album therefore stays in the loading state.
    void loadAlbumArtwork(const QString& title, const std::optional<QString>&,
                          Completion completion) override {
        std::lock_guard guard(mutex_);
        albumRequests_.push_back({0, title, DispatchQueue::main().isCurrent(), std::move(completion)});
    }

    // Counts answered requests as well as open ones, since answer() leaves its entries in the
    // list. A count of 1 after an answer thus means that no second load was started.
    int trackRequests(std::int64_t trackId, bool onMain) const {
        std::lock_guard guard(mutex_);
        return static_cast<int>(
            std::count_if(trackRequests_.begin(), trackRequests_.end(),
                          [&](const Request& r) { return r.trackId == trackId && r.onMain == onMain; }));
    }
    int albumRequests() const {
        std::lock_guard guard(mutex_);
        return static_cast<int>(albumRequests_.size());
    }

    // Answers the oldest open main-thread request for the track later on the main queue, as the real
    // source does.
    void answer(std::int64_t trackId, const ArtworkResult& result) {
        std::lock_guard guard(mutex_);
        for (Request& r : trackRequests_) {
            // Entries stand in the order they were requested, so with two open loads for one track
            // the first answer goes to the older load and the second to the newer one.
            if (r.trackId == trackId && r.onMain && r.completion) {
                // Queued rather than called here, so the completion does not run under the mutex.
                // One that goes on to ask for album artwork takes the same mutex in
                // loadAlbumArtwork().
                DispatchQueue::main().async(
                    [completion = std::move(r.completion), result] { completion(result); });
                // A moved-from callable need not test as empty, so this reset is what keeps the
                // request from being picked again.
                r.completion = nullptr;
                return;
            }
        }
        // Reported without stopping the test: the caller runs on, and its next wait or check is
        // likely to fail too.
        ADD_FAILURE() << "no open artwork request for track " << trackId;
    }

private:
    // Mutable so that the const counters can lock it.
    mutable std::mutex mutex_;
    std::vector<Request> trackRequests_;
    std::vector<Request> albumRequests_;
};

// The answer for a track without a picture of its own; for the current track it sends the manager
// on to the album lookup.
const ArtworkError kNoPicture{ArtworkError::Kind::NoMetadata, {}};

// Adds a lyrics server, a lyrics manager and two artwork sources to the player fixture. The
// manager under test is not created in SetUp(), so that each test can first lay out its files,
// answers and cache entries.
class NowPlayingManagerTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        // A fatal assertion in the base SetUp() returns only from that function, so it has to be
        // asked for here before anything is built on the fixture.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(server.start());
        // With this default a lyrics lookup fails unless a test sets another answer or fills the
        // cache.
        answerLyrics(404, "{}");
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velmora";
        QDir().mkpath(folder);
        QFile conf(folder + "/services.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // Sends lyrics lookups to the local server. It is written before a test creates its
        // manager, and the server has to be running already for its base address to be known.
        conf.write("lrclib.baseUrl = " + server.baseUrl().toUtf8() + "\n");
        conf.close();
        // A text left in the cache would answer a lookup without a request, and the request counts
        // would come out too low.
        lyrics.clearCache();
    }

    // The manager works on the player, queue and library of the base fixture, so it goes before
    // they are torn down.
    void TearDown() override {
        nowPlaying.reset();
        PlayerManagerFixture::TearDown();
    }

    // Call it once the library and the prepared answers are ready. The source must outlive the
    // manager, which holds for the two source members of this class.
    NowPlayingManager& start(ArtworkManager& source) {
        nowPlaying = std::make_unique<NowPlayingManager>(
            NowPlayingManager::Dependencies{player(), queue, source, lyrics, library.db()});
        return *nowPlaying;
    }

    // Replaces the answer for later lookups whatever their title, as there is one route for them
    // all. A delay keeps a lookup open while the test moves on to another track.
    void answerLyrics(int status, const QByteArray& body, int delayMs = 0) {
        server.setResponse("GET", "/api/get", {status, body, "application/json", {}, delayMs});
    }

    // Counts the lookups that reached the server for a title. A text taken from the cache adds
    // nothing, which lets a test tell the two sources apart.
    int lyricsRequests(const QString& title) const {
        int n = 0;
        for (const auto& r : server.requests()) {
            n += r.query("track_name") == title ? 1 : 0;
        }
        return n;
    }

    // A library track of its own copy of the tone, in `folder` (made on demand) under `album`.
    Track albumTrack(const QString& name, std::optional<QString> album, std::optional<QString> artist,
                     const QString& folder = {}) {
        // Without a folder argument each name gets its own directory: "a" becomes a/a.flac. A
        // cover.png placed beside one track is then not found for another.
        const QString where = dir.filePath(folder.isEmpty() ? name : folder);
        QDir().mkpath(where);
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.filePath = where + "/" + name + ".flac";
        QFile::copy(sourceFile, m.filePath);
        // The file's own stamps, as a scan stores them: the tag editor leaves a file alone whose
        // time or size differ from the library's.
        const QFileInfo copied(m.filePath);
        m.fileSize = copied.size();
        m.dateModified = copied.lastModified();
        m.album = std::move(album);
        m.artist = std::move(artist);
        m.duration = kFileSeconds;
        m.sampleRate = kRate;
        // Read back from the library so that the returned track has its row id and album id, which
        // the tests need for notices and comparisons.
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }

    // Compares ids only, since the title, rating or favourite flag of the same track may change
    // while it is current. The first test guards against there being no current track yet.
    bool waitForCurrent(const Track& track) {
        return waitUntil(
            [&] { return nowPlaying->currentTrack() && nowPlaying->currentTrack()->id == track.id; });
    }

    // Ends on success and on failure alike, so the caller must check which it was. A state that
    // has already settled ends the wait at once; after a track change, wait for the new track
    // first, or the old track's result is taken for the new one.
    bool waitForArtwork() {
        return waitUntil(
            [&] {
                const auto kind = nowPlaying->artworkState().kind;
                return kind == LoadingState::Kind::loaded || kind == LoadingState::Kind::failed;
            },
            10000);
    }

    // Has the same limit as waitForArtwork(): a settled state from before a change satisfies it
    // immediately.
    bool waitForLyrics() {
        return waitUntil(
            [&] {
                const auto kind = nowPlaying->lyricsState().kind;
                return kind == LoadingState::Kind::loaded || kind == LoadingState::Kind::failed;
            },
            10000);
    }

    // Turns a state into text so that a single comparison covers the kind and, for failures, the
    // message, as in "failed:No lyrics found". A mismatch then prints readably.
    static QString describe(const LoadingState& state) {
        switch (state.kind) {
        case LoadingState::Kind::idle:
            return "idle";
        case LoadingState::Kind::loading:
            return "loading";
        case LoadingState::Kind::loaded:
            return "loaded";
        case LoadingState::Kind::failed:
            return "failed:" + state.message;
        }
        return {};
    }

    // Reduces tracks to their ids, because copies of one track held by the queue and the manager
    // may differ in other fields.
    static QList<std::int64_t> ids(const QList<Track>& tracks) {
        QList<std::int64_t> out;
        for (const Track& t : tracks) {
            out << t.id;
        }
        return out;
    }

    // Members are destroyed in reverse order, so the manager, declared last, goes before the
    // artwork and lyrics objects it was given.
    LocalHttpServer server;
    LyricsManager lyrics;
    ArtworkManager artwork{library.db()};
    HeldArtworkManager heldArtwork{library.db()};
    std::unique_ptr<NowPlayingManager> nowPlaying;
};

} // namespace

// Nothing is set on the manager itself: every change goes through the player, and the manager has
// to pick it up from there.
TEST_F(NowPlayingManagerTest, FollowsThePlayerThroughTrackChangesPauseVolumeAndStop) {
    const Track a = albumTrack("a", {}, {}), b = albumTrack("b", {}, {}), c = albumTrack("c", {}, {});
    start(artwork);
    queue.setQueue({a, b, c}, 0);
    player().play();
    settle();
    ASSERT_TRUE(waitForCurrent(a));
    EXPECT_EQ(nowPlaying->playbackState(), PlaybackState::playing);
    EXPECT_EQ(nowPlaying->currentTrackIndex(), 0);
    EXPECT_EQ(ids(nowPlaying->queue()), (QList<std::int64_t>{a.id, b.id, c.id}));

    player().next();
    settle();
    ASSERT_TRUE(waitForCurrent(b));
    EXPECT_EQ(nowPlaying->currentTrackIndex(), 1);

    player().pause();
    settle();
    EXPECT_EQ(nowPlaying->playbackState(), PlaybackState::paused);
    player().setVolume(0.25f);
    settle();
    EXPECT_FLOAT_EQ(nowPlaying->volume(), 0.25f);
    player().play();
    settle();
    EXPECT_EQ(nowPlaying->playbackState(), PlaybackState::playing);
    player().stop();
    settle();
    EXPECT_EQ(nowPlaying->playbackState(), PlaybackState::stopped);
}

// Starts at index 2 rather than 0, so that shuffling, which moves the current track to the front,
// visibly changes the index.
TEST_F(NowPlayingManagerTest, MirrorsTheQueueShuffleAndRepeat) {
    QList<Track> tracks;
    for (const char* name : {"q1", "q2", "q3", "q4", "q5"}) {
        tracks << albumTrack(name, {}, {});
    }
    start(artwork);
    queue.setQueue(tracks, 2);
    ASSERT_TRUE(waitForCurrent(tracks[2]));
    EXPECT_EQ(ids(nowPlaying->queue()), ids(tracks));
    EXPECT_EQ(nowPlaying->currentTrackIndex(), 2);

    queue.setShuffleEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->isShuffleEnabled(); }));
    // The wait above ends as soon as the flag changes; this gives the queue order and the index
    // time to follow.
    spin(20);
    // The shuffled order is not predictable, so it is compared with the queue's own order instead
    // of a fixed list.
    EXPECT_EQ(ids(nowPlaying->queue()), ids(queue.queue()));
    EXPECT_EQ(nowPlaying->currentTrackIndex(), 0); // shuffling puts the current track first
    EXPECT_EQ(nowPlaying->currentTrack()->id, tracks[2].id);

    // Each mode differs from the one before it, so none of the waits after the first can be met by
    // a value left over from the previous round.
    for (RepeatMode mode : {RepeatMode::All, RepeatMode::One, RepeatMode::Off}) {
        queue.setRepeatMode(mode);
        EXPECT_TRUE(waitUntil([&] { return nowPlaying->repeatMode() == mode; }))
            << repeatModeRawValue(mode).toStdString();
    }
    queue.setShuffleEnabled(false);
    ASSERT_TRUE(waitUntil([&] { return !nowPlaying->isShuffleEnabled(); }));
    spin(20);
    // The original order returns, and q3, which was at index 0 while shuffled, is found at index 2
    // again.
    EXPECT_EQ(ids(nowPlaying->queue()), ids(tracks));
    EXPECT_EQ(nowPlaying->currentTrackIndex(), 2);
}

TEST_F(NowPlayingManagerTest, NoticesWithMissingOrMistypedValuesChangeNothing) {
    const Track a = albumTrack("a", {}, {});
    start(artwork);
    queue.setQueue({a}, 0);
    ASSERT_TRUE(waitForCurrent(a));
    // The artwork load has to settle before the spies are attached, or its own state change would
    // be counted as an effect of the notices below.
    ASSERT_TRUE(waitForArtwork());
    auto& center = NotificationCenter::defaultCenter();
    const QSignalSpy state(nowPlaying.get(), &NowPlayingManager::playbackStateChanged);
    const QSignalSpy volume(nowPlaying.get(), &NowPlayingManager::volumeChanged);
    const QSignalSpy repeat(nowPlaying.get(), &NowPlayingManager::repeatModeChanged);
    const QSignalSpy shuffle(nowPlaying.get(), &NowPlayingManager::isShuffleEnabledChanged);
    const QSignalSpy track(nowPlaying.get(), &NowPlayingManager::currentTrackChanged);
    const QSignalSpy art(nowPlaying.get(), &NowPlayingManager::artworkChanged);
    const QSignalSpy words(nowPlaying.get(), &NowPlayingManager::lyricsChanged);
    const QSignalSpy artState(nowPlaying.get(), &NowPlayingManager::artworkStateChanged);

    // The entries cover a missing value, a wrong type, an unknown name and a track that is not
    // current. Ids must arrive as 64-bit integers, so the right id given as a string is ignored
    // too; a.id + 100 belongs to no track in this library.
    const std::pair<QString, QVariantMap> ignored[] = {
        {Notifications::playbackStateChanged, {{"state", "rewinding"}}},
        {Notifications::playbackStateChanged, {{"state", 0}}},
        {Notifications::playbackStateChanged, {}},
        {Notifications::volumeChanged, {{"volume", 0.3}}}, // a double is not the player's float
        {Notifications::volumeChanged, {{"volume", "0.3"}}},
        {Notifications::repeatModeChanged, {{"repeatMode", "sometimes"}}},
        {Notifications::repeatModeChanged, {{"repeatMode", 1}}},
        {Notifications::shuffleModeChanged, {{"shuffleEnabled", "true"}}},
        {Notifications::shuffleModeChanged, {}},
        {Notifications::artworkDidLoad, {{"trackId", QVariant::fromValue<qint64>(a.id)}}},
        {Notifications::artworkDidLoad,
         {{"trackId", QVariant::fromValue<qint64>(a.id + 100)}, {"artwork", solid(4, 4, Qt::red)}}},
        {Notifications::artworkDidLoad,
         {{"trackId", QString::number(a.id)}, {"artwork", solid(4, 4, Qt::red)}}},
        {Notifications::lyricsDidLoad, {{"trackId", QVariant::fromValue<qint64>(a.id)}, {"lyrics", 5}}},
        {Notifications::lyricsDidLoad,
         {{"trackId", QVariant::fromValue<qint64>(a.id + 100)}, {"lyrics", "la"}}},
        {Notifications::artworkDidChange, {{"albumId", "1"}}},
        {Notifications::trackFavoriteChanged, {}},
        {Notifications::trackFavoriteChanged, {{"trackId", QVariant::fromValue<qint64>(a.id + 100)}}},
    };
    for (const auto& [name, info] : ignored) {
        center.post(name, {}, info);
    }
    // A notice that was wrongly accepted might show only after a queued reload, so the counts are
    // read after a pause.
    spin(100);
    // Counts cannot be negative, so a sum of zero means that each of the signals stayed silent.
    EXPECT_EQ(state.count() + volume.count() + repeat.count() + shuffle.count(), 0);
    EXPECT_EQ(track.count() + art.count() + words.count() + artState.count(), 0);

    // The well-formed forms of the same notices do reach the fields.
    center.post(Notifications::playbackStateChanged, {}, {{"state", "paused"}});
    // The f suffix matters: 0.3f is stored as a float and accepted, while the plain 0.3 in the
    // table above is a double and ignored.
    center.post(Notifications::volumeChanged, {}, {{"volume", 0.3f}});
    center.post(Notifications::repeatModeChanged, {}, {{"repeatMode", "one"}});
    center.post(Notifications::shuffleModeChanged, {}, {{"shuffleEnabled", true}});
    center.post(Notifications::lyricsDidLoad, {},
                {{"trackId", QVariant::fromValue<qint64>(a.id)}, {"lyrics", "la"}});
    center.post(Notifications::artworkDidLoad, {},
                {{"trackId", QVariant::fromValue<qint64>(a.id)}, {"artwork", solid(4, 4, Qt::red)}});
    // Read without waiting: notices posted on the main thread are handled before post() returns.
    EXPECT_EQ(nowPlaying->playbackState(), PlaybackState::paused);
    EXPECT_FLOAT_EQ(nowPlaying->volume(), 0.3f);
    EXPECT_EQ(nowPlaying->repeatMode(), RepeatMode::One);
    EXPECT_TRUE(nowPlaying->isShuffleEnabled());
    EXPECT_EQ(nowPlaying->lyrics(), QString("la"));
    EXPECT_EQ(describe(nowPlaying->lyricsState()), "loaded");
    EXPECT_EQ(nowPlaying->artwork().size(), QSize(4, 4));
    EXPECT_EQ(describe(nowPlaying->artworkState()), "loaded");
}

TEST_F(NowPlayingManagerTest, ArtworkComesFromTheFileThenTheAlbumFolder) {
    // One track and the result expected for it. An empty size stands for no artwork, and then no
    // dominant colour is expected either.
    struct Case {
        const char* name;
        std::optional<QString> album, artist;
        bool embedded, folderImage;
        QString state;
        QSize size;
    };
    // Covers are scaled to fit a square of 300 with their proportions kept, upwards as well as
    // downwards: 150x100 becomes 300x200 and 600x600 becomes 300x300. The last two cases have a
    // picture in the folder and still fail, because the folder lookup needs both an album and an
    // artist.
    const Case cases[] = {
        {"embedded", QString("Tagged"), QString("Band"), true, false, "loaded", {300, 200}},
        {"folder", QString("Harbour Lights"), QString("Night Owls"), false, true, "loaded", {300, 300}},
        {"nothing",
         QString("Empty Rooms"),
         QString("Night Owls"),
         false,
         false,
         "failed:No artwork found",
         {0, 0}},
        {"no album", std::nullopt, QString("Night Owls"), false, true, "failed:No album information", {0, 0}},
        {"no artist", QString("Anonymous"), std::nullopt, false, true, "failed:No album information", {0, 0}},
    };
    start(artwork);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t = albumTrack(QString(c.name).replace(' ', '-'), c.album, c.artist);
        const QString folder = QFileInfo(t.filePath).absolutePath();
        // The pictures must be in place before setQueue(), since that is what makes the manager
        // start the load.
        if (c.folderImage) {
            writeImage(folder + "/cover.png", solid(600, 600, QColor(40, 90, 200)));
        }
        if (c.embedded) {
            writeImage(folder + "/picture.png", solid(150, 100, QColor(40, 90, 200)));
            ASSERT_EQ(AudioFixtures::run("metaflac",
                                         {"--import-picture-from=" + folder + "/picture.png", t.filePath}),
                      0);
        }
        queue.setQueue({t}, 0);
        ASSERT_TRUE(waitForCurrent(t));
        ASSERT_TRUE(waitForArtwork());
        EXPECT_EQ(describe(nowPlaying->artworkState()), c.state);
        EXPECT_EQ(nowPlaying->artwork().size(), c.size);
        // The colour has to be present exactly when there is a picture.
        EXPECT_EQ(nowPlaying->dominantColor().has_value(), !c.size.isEmpty());
        if (const auto color = nowPlaying->dominantColor()) {
            // Allows a deviation of 3 per channel, so a red value from 37 to 43 passes.
            EXPECT_NEAR(color->red(), 40, 3);
            EXPECT_NEAR(color->green(), 90, 3);
            EXPECT_NEAR(color->blue(), 200, 3);
        }
    }
}

TEST_F(NowPlayingManagerTest, ALateCoverOfAnEarlierTrackIsDropped) {
    const Track a = albumTrack("a", {}, {}), b = albumTrack("b", {}, {});
    const Track c = albumTrack("c", QString("Gone Album"), QString("Band")),
                d = albumTrack("d", QString("Next Album"), QString("Band"));
    start(heldArtwork);
    // Each track comes at queue position 0: only the track's identity tells the answers apart.
    player().playTrack(a);
    settle();
    ASSERT_TRUE(waitForCurrent(a));
    player().playTrack(b);
    settle();
    ASSERT_TRUE(waitForCurrent(b));
    ASSERT_EQ(nowPlaying->currentTrackIndex(), 0);
    // Both loads are still open at this point, so the answer for the first track can be made to
    // arrive after the second has become current.
    ASSERT_EQ(heldArtwork.trackRequests(a.id, true), 1);
    ASSERT_EQ(heldArtwork.trackRequests(b.id, true), 1);

    heldArtwork.answer(a.id, solid(10, 10, Qt::red));
    // The answer is only queued so far. Without this pause the checks would pass before the
    // manager had seen it.
    spin(50);
    EXPECT_TRUE(nowPlaying->artwork().isNull());
    EXPECT_EQ(describe(nowPlaying->artworkState()), "loading");

    heldArtwork.answer(b.id, solid(20, 20, Qt::blue));
    ASSERT_TRUE(waitForArtwork());
    EXPECT_EQ(nowPlaying->artwork().size(), QSize(20, 20));

    // A forced reload supersedes the load before it, for the same track too.
    player().playTrack(c);
    settle();
    ASSERT_TRUE(waitForCurrent(c));
    // Now two loads are open for the same track. The 30x30 answer goes to the older one and must
    // be dropped, and only the 40x40 answer counts, so comparing track ids alone is not enough to
    // recognise a stale result.
    nowPlaying->loadArtwork(true);
    heldArtwork.answer(c.id, solid(30, 30, Qt::green));
    spin(50);
    EXPECT_EQ(describe(nowPlaying->artworkState()), "loading");
    heldArtwork.answer(c.id, solid(40, 40, Qt::green));
    ASSERT_TRUE(waitForArtwork());
    EXPECT_EQ(nowPlaying->artwork().size(), QSize(40, 40));

    // A failure for a track that is gone starts no album lookup and leaves the new track loading.
    nowPlaying->loadArtwork(true);
    player().playTrack(d);
    settle();
    ASSERT_TRUE(waitForCurrent(d));
    heldArtwork.answer(c.id, kNoPicture);
    spin(50);
    // Track c has an album and an artist, so a failure that was taken as current would have led to
    // an album request here.
    EXPECT_EQ(heldArtwork.albumRequests(), 0);
    EXPECT_EQ(describe(nowPlaying->artworkState()), "loading");
    heldArtwork.answer(d.id, kNoPicture);
    // The same failure for the current track does lead to the album lookup, which shows that the
    // zero above came from the track change.
    ASSERT_TRUE(waitUntil([&] { return heldArtwork.albumRequests() == 1; }));
}

TEST_F(NowPlayingManagerTest, LateLyricsOfAnEarlierTrackAreDropped) {
    const Track slow = albumTrack("slow", {}, QString("Night Owls")),
                cached = albumTrack("cached", {}, QString("Night Owls"));
    // The delay leaves time to switch tracks while this lookup is still open.
    answerLyrics(200, R"({"plainLyrics":"slow words"})", 800);
    // The second track's lyrics are already in the cache, so they arrive first.
    QFile file(applicationSupportSubdirectory("LyricsCache") + "/" +
               LyricsManager::cacheFileName(LyricsManager::cacheKey("cached", QString("Night Owls"))));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("cached words");
    file.close();

    start(artwork);
    player().playTrack(slow);
    settle();
    // The lookup must have reached the server before the switch, or there might be no late answer
    // to drop.
    ASSERT_TRUE(waitUntil([&] { return lyricsRequests("slow") == 1; }));
    player().playTrack(cached);
    settle();
    ASSERT_TRUE(waitForLyrics());
    EXPECT_EQ(nowPlaying->lyrics(), QString("cached words"));

    // The slow answer is cached before it is delivered; give the delivery its turn.
    const QString slowFile =
        applicationSupportSubdirectory("LyricsCache") + "/" +
        LyricsManager::cacheFileName(LyricsManager::cacheKey("slow", QString("Night Owls")));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(slowFile); }));
    // The cache file shows that the slow answer has come in, so a wrong delivery would happen
    // within this pause.
    spin(200);
    EXPECT_EQ(nowPlaying->lyrics(), QString("cached words"));
    EXPECT_EQ(describe(nowPlaying->lyricsState()), "loaded");
}

TEST_F(NowPlayingManagerTest, LyricsFailThenRetryAndAShownTextIsKeptUnlessForced) {
    const Track a = albumTrack("retry", {}, QString("Night Owls"));
    start(artwork);
    queue.setQueue({a}, 0);
    ASSERT_TRUE(waitForLyrics());
    EXPECT_EQ(describe(nowPlaying->lyricsState()), "failed:No lyrics found");
    EXPECT_FALSE(nowPlaying->lyrics());

    answerLyrics(200, R"({"syncedLyrics":"[00:01.00] found"})");
    // Forcing the load leaves the failed state for loading at once, so the wait below cannot end
    // on the old failure.
    nowPlaying->loadLyrics(true);
    EXPECT_EQ(describe(nowPlaying->lyricsState()), "loading");
    ASSERT_TRUE(waitForLyrics());
    EXPECT_EQ(nowPlaying->lyrics(), QString("[00:01.00] found"));
    // Two requests mean that the earlier failure was not remembered as an answer for this title.
    EXPECT_EQ(lyricsRequests("retry"), 2);

    const QSignalSpy state(nowPlaying.get(), &NowPlayingManager::lyricsStateChanged);
    // With a text already shown, an unforced load does nothing, not even a brief change to loading
    // and back.
    nowPlaying->loadLyrics(false);
    spin(100);
    EXPECT_EQ(state.count(), 0);
    nowPlaying->loadLyrics(true); // answered from the cache, but loaded anew
    EXPECT_EQ(describe(nowPlaying->lyricsState()), "loading");
    ASSERT_TRUE(waitForLyrics());
    EXPECT_EQ(nowPlaying->lyrics(), QString("[00:01.00] found"));
}

TEST_F(NowPlayingManagerTest, TheSameTrackAgainKeepsArtworkAndLyricsAndLoadsNothing) {
    const Track a = albumTrack("same", {}, QString("Night Owls")), b = albumTrack("later", {}, {});
    answerLyrics(200, R"({"plainLyrics":"words"})");
    start(heldArtwork);
    queue.setQueue({a}, 0);
    ASSERT_TRUE(waitForCurrent(a));
    heldArtwork.answer(a.id, solid(10, 10, Qt::red));
    ASSERT_TRUE(waitForArtwork());
    ASSERT_TRUE(waitForLyrics());

    const QSignalSpy track(nowPlaying.get(), &NowPlayingManager::currentTrackChanged);
    // The signal for the current track is sent again although the track is the same, so the
    // manager has to compare ids to know that nothing needs loading.
    queue.addToQueue({b}); // announces position 0 again
    ASSERT_TRUE(waitUntil([&] { return track.count() > 0; }));
    spin(100);
    EXPECT_EQ(nowPlaying->currentTrack()->id, a.id);
    EXPECT_EQ(nowPlaying->artwork().size(), QSize(10, 10));
    EXPECT_EQ(nowPlaying->lyrics(), QString("words"));
    // Still the one answered request. The prefetch of the added track runs off the main thread and
    // under another id, so it does not count here.
    EXPECT_EQ(heldArtwork.trackRequests(a.id, true), 1);
    EXPECT_EQ(lyricsRequests("same"), 1);
    EXPECT_EQ(ids(nowPlaying->queue()), (QList<std::int64_t>{a.id, b.id}));
}

TEST_F(NowPlayingManagerTest, ClearingTheQueueClearsTrackArtworkAndLyrics) {
    const Track a = albumTrack("cleared", QString("Harbour Lights"), QString("Night Owls"));
    writeImage(QFileInfo(a.filePath).absolutePath() + "/cover.png", solid(50, 50, Qt::red));
    answerLyrics(200, R"({"plainLyrics":"words"})");
    start(artwork);
    queue.setQueue({a}, 0);
    ASSERT_TRUE(waitForArtwork());
    ASSERT_TRUE(waitForLyrics());
    // Makes sure there is a cover to clear; otherwise the checks after clearing would prove
    // nothing.
    ASSERT_FALSE(nowPlaying->artwork().isNull());

    queue.clearQueue();
    // Only the track is waited for. The remaining fields are read straight afterwards, so they
    // have to be cleared in the same step.
    ASSERT_TRUE(waitUntil([&] { return !nowPlaying->currentTrack(); }));
    EXPECT_TRUE(nowPlaying->artwork().isNull());
    EXPECT_FALSE(nowPlaying->dominantColor());
    EXPECT_FALSE(nowPlaying->lyrics());
    EXPECT_EQ(describe(nowPlaying->artworkState()), "idle");
    EXPECT_EQ(describe(nowPlaying->lyricsState()), "idle");
    EXPECT_TRUE(nowPlaying->queue().isEmpty());
    // An index of -1 stands for no current track.
    EXPECT_EQ(nowPlaying->currentTrackIndex(), -1);
}

TEST_F(NowPlayingManagerTest, TheNextCoverIsFetchedAheadOffTheMainThread) {
    const Track a = albumTrack("first", {}, {}), b = albumTrack("second", {}, {}),
                c = albumTrack("alone", {}, {});
    start(heldArtwork);
    queue.setQueue({a, b}, 0);
    // The prefetch starts on another thread, so its request has to be waited for, unlike the
    // main-thread request checked below.
    ASSERT_TRUE(waitUntil([&] { return heldArtwork.trackRequests(b.id, false) == 1; }));
    EXPECT_EQ(heldArtwork.trackRequests(a.id, true), 1);
    EXPECT_EQ(heldArtwork.trackRequests(a.id, false), 0);
    EXPECT_EQ(heldArtwork.trackRequests(b.id, true), 0);

    // With a single track there is no next cover to fetch, so the prefetch count for b stays at 1
    // and c is requested for display only.
    queue.setQueue({c}, 0); // nothing follows it
    ASSERT_TRUE(waitForCurrent(c));
    spin(100);
    EXPECT_EQ(heldArtwork.trackRequests(c.id, true), 1);
    EXPECT_EQ(heldArtwork.trackRequests(c.id, false), 0);
    EXPECT_EQ(heldArtwork.trackRequests(b.id, false), 1);
}

TEST_F(NowPlayingManagerTest, ChosenAlbumArtworkReplacesTheOldCoverOnlyForTheCurrentAlbum) {
    // The playing file holds an old cover, which the panel shows first.
    const Track a = albumTrack("changing", QString("Shifting Sands"), QString("Night Owls"));
    const QString folder = QFileInfo(a.filePath).absolutePath();
    writeImage(folder + "/old.png", solid(600, 600, Qt::red));
    ASSERT_EQ(AudioFixtures::run("metaflac", {"--import-picture-from=" + folder + "/old.png", a.filePath}), 0);
    // Removes the loose picture so that the one embedded in the audio file is the only old cover
    // left.
    QFile::remove(folder + "/old.png");
    start(artwork);
    queue.setQueue({a}, 0);
    ASSERT_TRUE(waitForArtwork());
    // The 600x600 picture is shown at 300x300, so this is its centre.
    ASSERT_EQ(nowPlaying->artwork().pixelColor(150, 150), QColor(Qt::red));

    auto& center = NotificationCenter::defaultCenter();
    // An id one higher than the current album's stands for a change to some other album, which
    // must leave the cover alone.
    center.post(Notifications::artworkDidChange, {},
                {{"albumId", QVariant::fromValue<qint64>(*a.albumId + 1)}});
    spin(200);
    EXPECT_EQ(nowPlaying->artwork().pixelColor(150, 150), QColor(Qt::red));

    const Album album = AlbumDAO(library.db()).getAlbum(*a.albumId).value();
    ASSERT_TRUE(artwork.saveAlbumArtwork(album, solid(600, 300, Qt::blue)).wroteAnything());
    EXPECT_EQ(describe(nowPlaying->artworkState()), "loaded"); // the notice comes after the call
    // The state still reads "loaded" for the old cover, so waiting at once would end immediately.
    // This lets the notice arrive and the reload begin.
    spin(50);
    ASSERT_TRUE(waitForArtwork());
    // 600x300 is halved to 300x150, which also moves the centre to (150, 75).
    EXPECT_EQ(nowPlaying->artwork().size(), QSize(300, 150));
    EXPECT_EQ(nowPlaying->artwork().pixelColor(150, 75), QColor(Qt::blue));

    // The tile's lookup and, after a restart, the disk cache give the new picture too.
    std::optional<QImage> tile, restarted;
    artwork.loadAlbumArtwork("Shifting Sands", QString("Night Owls"), [&](const ArtworkManager::ArtworkResult& r) {
        tile = std::get<QImage>(r);
    });
    // A new source has nothing in memory from the saves and loads above, which makes it stand in
    // for a restart.
    ArtworkManager fresh(library.db());
    fresh.loadTrackArtwork(a, [&](const ArtworkManager::ArtworkResult& r) { restarted = std::get<QImage>(r); });
    ASSERT_TRUE(waitUntil([&] { return tile && restarted; }, 10000));
    EXPECT_EQ(tile->pixelColor(150, 75), QColor(Qt::blue));
    EXPECT_EQ(restarted->pixelColor(150, 75), QColor(Qt::blue));
}

TEST_F(NowPlayingManagerTest, AFavouriteChangeRereadsOnlyTheCurrentTrack) {
    const Track a = albumTrack("loved", {}, {}), b = albumTrack("other", {}, {});
    start(artwork);
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    ASSERT_TRUE(waitForCurrent(a));

    player().toggleFavorite(a);
    settle();
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->currentTrack()->isFavorite; }));
    EXPECT_FALSE(nowPlaying->queue().front().isFavorite); // the copies wait for the next queue notice

    // Attached after the change to a, so that only signals caused by the change to b are counted.
    const QSignalSpy track(nowPlaying.get(), &NowPlayingManager::currentTrackChanged);
    player().toggleFavorite(b);
    settle();
    spin(100);
    EXPECT_EQ(track.count(), 0);

    // A re-read that comes back after the user moved on does not bring the old track back.
    NotificationCenter::defaultCenter().post(Notifications::trackFavoriteChanged, {},
                                             {{"trackId", QVariant::fromValue<qint64>(a.id)}});
    // Posting the track change by hand moves the manager to b at once, while the re-read of a is
    // still to be delivered. The check after the pause shows that the late row was compared with
    // the current track.
    queue.jumpToTrack(1);
    NotificationCenter::defaultCenter().post(Notifications::trackDidChange);
    ASSERT_EQ(nowPlaying->currentTrack()->id, b.id);
    spin(200);
    EXPECT_EQ(nowPlaying->currentTrack()->id, b.id);
}

// The tag editor saving the track that is playing: the file is rewritten under the engine, which plays
// on, and the panel takes the new title from the library.
TEST_F(NowPlayingManagerTest, AnEditOfThePlayingTrackRetitlesItAndPlayingGoesOn) {
    const Track a = albumTrack("before", QStringLiteral("Album"), QStringLiteral("Band"));
    start(artwork);
    queue.setQueue({a}, 0);
    player().play();
    settle();
    ASSERT_TRUE(waitForCurrent(a));

    TrackEditSnapshot snapshot;
    snapshot.tracks = {a};
    // Only the title is marked for writing, so the album and artist of the track are not part of
    // the edit.
    snapshot.fields = {TagField::title};
    snapshot.texts = {{TagField::title, QStringLiteral("After")}};
    // Empty until the saver reports, which keeps "not finished yet" apart from "finished with a
    // failure".
    std::optional<bool> complete;
    // Not owned by the test: the saver deletes itself after finishing, so it must not be used or
    // deleted here after that.
    auto* saver = new TrackTagSaver(library.db(), snapshot);
    QObject::connect(saver, &TrackTagSaver::finished, [&](bool done) { complete = done; });
    saver->start();
    ASSERT_TRUE(waitUntil([&] { return complete.has_value(); }, 30000));
    EXPECT_TRUE(*complete);
    // The title reaches the manager by a re-read after the save, so the saver's end alone is not
    // enough to check it.
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->currentTrack()->title == QStringLiteral("After"); }));
    EXPECT_EQ(nowPlaying->currentTrack()->id, a.id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    spin(50); // the saver's own deletion
}

TEST_F(NowPlayingManagerTest, ReloadingTheCurrentTrackPublishesItsStoredRating) {
    const Track a = albumTrack("rated", {}, {}), b = albumTrack("next", {}, {});
    start(artwork);
    queue.setQueue({a, b}, 0);
    player().play();
    settle();
    ASSERT_TRUE(waitForCurrent(a));
    ASSERT_FALSE(nowPlaying->currentTrack()->rating.has_value());

    ASSERT_TRUE(TrackDAO(library.db()).setRating(a.id, 3));
    nowPlaying->reloadCurrentTrack();
    // An empty rating compares unequal to 3, so the wait goes on until the stored value has been
    // read.
    ASSERT_TRUE(waitUntil([&] { return nowPlaying->currentTrack()->rating == 3; }));

    // A row that arrives after the user moved on does not replace the new current track.
    ASSERT_TRUE(TrackDAO(library.db()).setRating(a.id, 5));
    // The re-read is started before the jump and delivered after it, so its row belongs to a track
    // that is no longer current.
    nowPlaying->reloadCurrentTrack();
    queue.jumpToTrack(1);
    NotificationCenter::defaultCenter().post(Notifications::trackDidChange);
    ASSERT_EQ(nowPlaying->currentTrack()->id, b.id);
    spin(200);
    EXPECT_EQ(nowPlaying->currentTrack()->id, b.id);
}

TEST_F(NowPlayingManagerTest, ARestoredQueueLoadsItsTrackOnceAtStartUp) {
    const Track a = albumTrack("restored-a", {}, {}), b = albumTrack("restored-b", {}, QString("Night Owls"));
    // The saved ids are kept as a list of doubles, which represent whole numbers exactly up to 2
    // to the power of 53.
    preferences.setNumberList("queueTrackIDs", {double(a.id), double(b.id)});
    preferences.setInteger("queueCurrentIndex", 1);
    preferences.setString("repeatMode", "all");
    // Turns the saved ids back into tracks from this test's library while the queue is being
    // restored.
    QueueManager restored(preferences, [this](const QList<std::int64_t>& ids) {
        return QueueTrackLoader::load(library.db(), ids);
    });
    PlayerManager restoredPlayer(PlayerManager::Dependencies{restored, library.db(), preferences, output,
                                                             nullptr, effects, lastFM, 0.3, 0.05});
    // Declared after the queue and the player it uses, so it is destroyed before them when the
    // test ends.
    NowPlayingManager manager(
        NowPlayingManager::Dependencies{restoredPlayer, restored, heldArtwork, lyrics, library.db()});

    // Checked without running the event loop first: the constructor itself has to take over the
    // restored track, index, mode and queue and start both loads.
    ASSERT_TRUE(manager.currentTrack());
    EXPECT_EQ(manager.currentTrack()->id, b.id);
    EXPECT_EQ(manager.currentTrackIndex(), 1);
    EXPECT_EQ(manager.repeatMode(), RepeatMode::All);
    EXPECT_EQ(manager.queue().size(), 2);
    EXPECT_EQ(describe(manager.artworkState()), "loading");
    EXPECT_EQ(describe(manager.lyricsState()), "loading");
    spin(300); // the queue's restored notices arrive
    // The restored notices announce the same track again. They must not start a second artwork or
    // lyrics load on top of the constructor's.
    EXPECT_EQ(heldArtwork.trackRequests(b.id, true), 1);
    EXPECT_TRUE(waitUntil([&] { return manager.lyricsState().isFailed(); }));
    EXPECT_EQ(lyricsRequests("restored-b"), 1);
}

TEST_F(NowPlayingManagerTest, TheSharedInstanceCreatesThePlayerAndRestoresTheSavedQueue) {
    AudioMetadata m = TestLibrary::metadata("shared", "shared");
    m.filePath = sourceFile;
    ASSERT_TRUE(TrackDAO(DatabaseManager::shared()).insertTrack(m));
    // The insert gives back no id, so the row is looked up. The size check below ensures that the
    // first row is the one just added.
    const QList<Track> stored = TrackDAO(DatabaseManager::shared()).getAllTracks();
    ASSERT_EQ(stored.size(), 1);
    const std::int64_t id = stored.front().id;
    // Saved before the first call of shared(), because the queue is restored when the shared
    // objects are created.
    Preferences::standard().setNumberList("queueTrackIDs", {double(id)});
    Preferences::standard().setInteger("queueCurrentIndex", 0);

    NowPlayingManager& shared = NowPlayingManager::shared();
    EXPECT_EQ(&shared, &NowPlayingManager::shared());
    ASSERT_TRUE(shared.currentTrack());
    EXPECT_EQ(shared.currentTrack()->id, id);
    // Restoring the queue selects the track but does not start playing it.
    EXPECT_EQ(shared.playbackState(), PlaybackState::stopped);
    EXPECT_FLOAT_EQ(shared.volume(), 0.8f);
    ASSERT_TRUE(QueueManager::shared().currentTrack());
    EXPECT_EQ(QueueManager::shared().currentTrack()->id, id);
    // Both loads must fail: the lyrics server answers 404, and the track offers neither a picture
    // nor the album details needed for the folder lookup.
    EXPECT_TRUE(waitUntil([&] { return shared.artworkState().isFailed() && shared.lyricsState().isFailed(); },
                          10000));
    EXPECT_EQ(describe(shared.artworkState()), "failed:No album information");
    // Shows that the shared lyrics lookup also goes to the local server, and that it is made once.
    EXPECT_EQ(lyricsRequests("shared"), 1);
}
