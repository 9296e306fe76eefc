/*
 * Runs SystemMediaIntegrationManager over a real player, queue and database, and checks what a
 * media client on the session bus sees and can do, mostly by running playerctl and comparing its
 * output. Commands go from playerctl over the bus to the player, queue or outside-file list; state
 * comes back as metadata, properties and signals. Both ways are asynchronous, so the tests poll
 * with waitUntil for what must happen and use spin to leave time for what must not. The manager is
 * built on the first call of media(), so a queue or artwork source that it should find at its
 * start is set before that call.
 */
#include "playback/SystemMediaIntegrationManager.h"

#include "library/ExternalTrackManager.h"
#include "metadata/ArtworkManager.h"
#include "platform/mpris/MprisService.h"
#include "shared/FilePathCodec.h"
#include "support/PlayerManagerFixture.h"
#include "support/Playerctl.h"
#include "support/QtPrinters.h"

#include <QDBusConnection>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

using namespace player_fixture;

namespace {

// Holds each track's cover request until the test answers it, so the test decides the order of
// answers; album requests are answered at once. Answers arrive on the main queue, as the real ones do.
class HeldArtwork : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;

    // The completion is kept and not called, so a track's cover stays pending until answer() is
    // called for that id.
    void loadTrackArtwork(const Track& track, Completion completion) override {
        trackRequests.append({track.id, std::move(completion)});
    }
    void loadAlbumArtwork(const QString& title, const std::optional<QString>& artist,
                          Completion completion) override {
        // A missing artist leaves the part after the slash empty, as in "Highways / ".
        albumRequests << title + " / " + artist.value_or(QString());
        // The result is picked when the album is asked for, not when it is delivered, so a test
        // has to set albumCover before the request that should find it.
        const ArtworkResult result = albumCover
                                         ? ArtworkResult(*albumCover)
                                         : ArtworkResult(ArtworkError{ArtworkError::Kind::NoResults, {}});
        DispatchQueue::main().async([completion, result] { completion(result); });
    }

    // True only while a request is held: answer() removes it, and the id counts as asked again
    // only after a new request. Tests wait for this before answering, because an answer with
    // nothing held does nothing and no cover would follow.
    bool isAsked(std::int64_t trackId) const {
        return std::any_of(trackRequests.begin(), trackRequests.end(),
                           [trackId](const Request& r) { return r.trackId == trackId; });
    }
    // Answers every request held for the track.
    void answer(std::int64_t trackId, const ArtworkResult& result) {
        // One track can have several requests held. Going from the back keeps the remaining
        // indexes right: takeAt moves later entries down, so a forward walk would skip the one
        // after each removal.
        for (qsizetype i = trackRequests.size() - 1; i >= 0; --i) {
            if (trackRequests[i].trackId == trackId) {
                // The request leaves the list before its completion is queued, so it is answered
                // once. The block takes copies because it runs after this function has returned.
                Completion completion = trackRequests.takeAt(i).completion;
                DispatchQueue::main().async([completion, result] { completion(result); });
            }
        }
    }

    struct Request {
        std::int64_t trackId;
        Completion completion;
    };
    QList<Request> trackRequests;
    QStringList albumRequests;
    // Empty means that an album request fails with NoResults.
    std::optional<QImage> albumCover;
};

// One colour throughout, so a single pixel tells which cover was published. The sides differ so
// that a swapped width and height would show.
QImage filled(QColor colour, QSize size = {40, 30}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The answer for a file that holds no picture; it sends the manager on to the album's cover.
const ArtworkManager::ArtworkResult noPicture = ArtworkError{ArtworkError::Kind::NoMetadata, {}};

class SystemMediaIntegrationManagerIntegrationTest : public PlayerManagerFixture {
protected:
    // The base is set up first. A skip here keeps the test body from running, but TearDown still
    // runs, then with media_ and outside_ empty.
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        if (!QDBusConnection::sessionBus().isConnected() || !havePlayerctl()) {
            GTEST_SKIP() << "no session bus or playerctl in this run";
        }
    }
    void TearDown() override {
        // outside_ has to outlive media_ too, since the manager's open callback calls outside().
        media_.reset(); // before the player it watches
        outside_.reset();
        PlayerManagerFixture::TearDown();
    }

    // Builds the manager on the first call and returns the same one afterwards. The artwork source
    // is read only at that moment, so changing artworkSource later has no effect. The manager has
    // to be serving as soon as it is constructed.
    SystemMediaIntegrationManager& media() {
        if (!media_) {
            media_ =
                std::make_unique<SystemMediaIntegrationManager>(SystemMediaIntegrationManager::Dependencies{
                    player(), queue, *artworkSource, covers.path(),
                    [this](const QList<QUrl>& urls) { outside().openFiles(urls); }});
            EXPECT_TRUE(media_->isServing());
        }
        return *media_;
    }
    // Files opened from outside the library, over the test's library, queue and player.
    ExternalTrackManager& outside() {
        // Built on first use, which may be inside the manager's callback when playerctl opens a
        // file.
        if (!outside_) {
            outside_ = std::make_unique<ExternalTrackManager>(
                ExternalTrackManager::Dependencies{library.db(), queue, player()});
        }
        return *outside_;
    }
    // A copy of the fixture file outside the library folder, optionally with a folder picture beside it.
    QString outsideFile(const QString& folder, std::optional<QColor> folderPicture = std::nullopt) {
        const QString path = dir.filePath(folder);
        QDir().mkpath(path);
        QFile::copy(sourceFile, path + "/Song.flac");
        if (folderPicture) {
            // JPEG loses some colour even at quality 100, so a test reading this picture back has
            // to allow a margin.
            filled(*folderPicture, {64, 48}).save(path + "/folder.jpg", "JPG", 100);
        }
        return path + "/Song.flac";
    }
    // Reads the map inside this process, without a trip over the bus. A key that is not published
    // gives an invalid QVariant, which the isValid() checks on the cover rely on.
    QVariant published(const QString& key) { return media().service().metadataMap().value(key); }
    bool waitForTitle(const QString& title) {
        return waitUntil([&] { return published("xesam:title").toString() == title; });
    }
    QStringList coverFiles() const { return QDir(covers.path()).entryList(QDir::Files); }

    // The tags go into the database row only; the file is a plain copy of the fixture file, there
    // so that the player has something to open. An argument of nullopt clears that tag. The row is
    // read back after the insert, so the returned Track has its id and whatever else the library
    // fills in.
    Track addTagged(const QString& name, const QString& title, std::optional<QString> artist,
                    std::optional<QString> album, std::optional<std::int64_t> number,
                    std::optional<QString> albumArtist = std::nullopt) {
        AudioMetadata m = TestLibrary::metadata(name, title);
        m.filePath = dir.filePath(name + ".flac");
        QFile::copy(sourceFile, m.filePath);
        m.artist = artist;
        m.album = album;
        m.albumArtist = albumArtist;
        m.trackNumber = number;
        m.duration = kFileSeconds;
        m.sampleRate = kRate;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }

    HeldArtwork artwork{library.db()};
    ArtworkManager* artworkSource = &artwork; // set before media() for another artwork manager
    QTemporaryDir covers;
    std::unique_ptr<ExternalTrackManager> outside_;
    std::unique_ptr<SystemMediaIntegrationManager> media_;
};

TEST_F(SystemMediaIntegrationManagerIntegrationTest, PlayerctlSeesThePlayingTrack) {
    const Track road = addTagged("road", "Open Road", "Night Owls", "Highways", 3);
    media();
    playAndSettle(road);
    ASSERT_TRUE(waitForTitle("Open Road"));

    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_EQ(playerctl({"metadata", "title"}), "Open Road");
    EXPECT_EQ(playerctl({"metadata", "artist"}), "Night Owls");
    EXPECT_EQ(playerctl({"metadata", "album"}), "Highways");
    // MPRIS gives lengths in microseconds: the file's 10 seconds become 10 * 1,000,000.
    EXPECT_EQ(playerctl({"metadata", "mpris:length"}), "10000000");
    EXPECT_EQ(playerctl({"metadata", "xesam:trackNumber"}), "3");
    // playerctl quotes object paths.
    EXPECT_EQ(playerctl({"metadata", "mpris:trackid"}), QString("'/org/velmora/track/%1'").arg(road.id));

    // Without artist, album or a track number above 0 only what is known is published.
    for (const auto& [name, number] : {std::pair{"bare", std::optional<std::int64_t>()}, {"zero", 0}}) {
        // "bare" has no track number and "zero" has the number 0; both must come out the same.
        const Track bare = addTagged(name, name, std::nullopt, std::nullopt, number);
        playAndSettle(bare);
        ASSERT_TRUE(waitForTitle(name));
        QStringList keys = media().service().metadataMap().keys();
        keys.sort();
        // The whole key list is compared, so an empty artist or album published by mistake would
        // fail here. No cover key appears either, because the held requests are never answered.
        EXPECT_EQ(keys, (QStringList{"mpris:length", "mpris:trackid", "xesam:title", "xesam:url"})) << name;
    }
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, RemoteCommandsDriveThePlayer) {
    const Track a = addTagged("a", "First", "X", "Y", 1);
    const Track b = addTagged("b", "Second", "X", "Y", 2);
    media();
    // Both tracks are queued so that next and previous have somewhere to go.
    queue.setQueue({a, b}, 0);
    playAndSettle(a);
    ASSERT_TRUE(waitForTitle("First"));
    EXPECT_EQ(playerctl({"metadata", "xesam:trackNumber"}), "1");

    // Runs the command, then polls the player itself, so a command that only changed the published
    // status would not pass.
    const auto stateAfter = [&](const QStringList& command, PlaybackState expected) {
        playerctl(command);
        return waitUntil([&] { return player().playbackState() == expected; });
    };
    // Each command starts from the state the one before it left: the toggle pauses, the toggle
    // resumes, then the two explicit commands do the same.
    EXPECT_TRUE(stateAfter({"play-pause"}, PlaybackState::paused));
    EXPECT_EQ(playerctl({"status"}), "Paused");
    EXPECT_TRUE(stateAfter({"play-pause"}, PlaybackState::playing));
    EXPECT_EQ(playerctl({"status"}), "Playing");
    EXPECT_TRUE(stateAfter({"pause"}, PlaybackState::paused));
    EXPECT_TRUE(stateAfter({"play"}, PlaybackState::playing));

    // A plain number is an absolute position in seconds. The track keeps playing while the test
    // polls, hence the margin of 0.3.
    playerctl({"position", "4"});
    EXPECT_TRUE(waitUntil([&] { return std::abs(player().currentPosition() - 4.0) < 0.3; }))
        << player().currentPosition();
    EXPECT_NEAR(playerctl({"position"}).toDouble(), 4.0, 0.5);
    // A trailing minus seeks backwards from the current place: about 4.0 - 1.5 = 2.5 seconds.
    playerctl({"position", "1.5-"});
    EXPECT_TRUE(waitUntil([&] { return std::abs(player().currentPosition() - 2.5) < 0.3; }))
        << player().currentPosition();

    playerctl({"next"});
    EXPECT_TRUE(waitUntil([&] { return player().currentTrack() && player().currentTrack()->id == b.id; }));
    EXPECT_TRUE(waitForTitle("Second"));
    playerctl({"previous"});
    EXPECT_TRUE(waitUntil([&] { return player().currentTrack() && player().currentTrack()->id == a.id; }));
    EXPECT_TRUE(waitForTitle("First"));

    // The toggle starts a stopped player.
    player().stop();
    // The stop has to be carried out before the toggle, or the toggle would meet a player that is
    // still playing.
    settle();
    EXPECT_TRUE(stateAfter({"play-pause"}, PlaybackState::playing));
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, StateChangesAndSeeksAreAnnounced) {
    const Track a = addTagged("a", "First", "X", "Y", 1);
    media();
    playAndSettle(a);
    ASSERT_TRUE(waitForTitle("First"));

    // Followers only learn of changes from the signals we send.
    QProcess follower;
    // With --follow playerctl stays running and prints a line for each status it is told of.
    follower.start("playerctl", {"-p", "velmora", "--follow", "status"});
    QProcess monitor;
    // Seeked is a signal of its own and not a status, so a second listener is needed for it.
    monitor.start("dbus-monitor",
                  {"--session", "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'"});
    ASSERT_TRUE(follower.waitForStarted() && monitor.waitForStarted());
    QString followed, monitored;
    // Output can arrive in pieces, so it is gathered in text across reads. The text is never
    // cleared, so a word heard earlier still matches later.
    const auto heard = [&](QProcess& process, QString& text, const QString& wanted) {
        return waitUntil([&] {
            text += QString::fromUtf8(process.readAll());
            return text.contains(wanted);
        });
    };
    EXPECT_TRUE(heard(follower, followed, "Playing"));
    spin(300); // the monitor's match rule is in place

    player().pause();
    EXPECT_TRUE(heard(follower, followed, "Paused")) << followed.toStdString();
    player().seek(6);
    // The seek to 6 seconds is announced in microseconds as a 64-bit integer.
    EXPECT_TRUE(heard(monitor, monitored, "int64 6000000")) << monitored.toStdString();
    player().play();
    // "Playing" alone would match the follower's first line, so the wanted text is the change from
    // paused to playing.
    EXPECT_TRUE(heard(follower, followed, "Paused\nPlaying")) << followed.toStdString();

    player().stop();
    EXPECT_TRUE(heard(follower, followed, "Stopped")) << followed.toStdString();
    EXPECT_EQ(published("xesam:title").toString(), "First") << "the queue's track stays on show";
    // A later tick or seek notice changes nothing.
    NotificationCenter::defaultCenter().post(Notifications::playbackTimeChanged, {}, {{"currentTime", 1.0}});
    // There is no event to wait for when nothing should change; the pause gives a wrong update
    // time to appear.
    spin(200);
    EXPECT_EQ(published("xesam:title").toString(), "First");
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    // Stopping keeps the track on show, but an empty queue has none, so the metadata has to become
    // empty.
    queue.clearQueue();
    EXPECT_TRUE(waitUntil([&] { return media().service().metadataMap().isEmpty(); }));

    // Neither process ends by itself, so both are killed and waited for before their QProcess
    // objects go.
    for (QProcess* p : {&follower, &monitor}) {
        p->kill();
        p->waitForFinished();
    }
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, TheCoverIsAPngFileInTheCache) {
    const Track a = addTagged("a", "First", "Night Owls", "Highways", 1);
    // The album artist differs from the track artist, so the album request shows which of the two
    // was used.
    const Track b = addTagged("b", "Second", "Night Owls", "Highways", 2, QString("Various"));
    media();
    playAndSettle(a);
    ASSERT_TRUE(waitUntil([&] { return artwork.isAsked(a.id); }));
    artwork.answer(a.id, filled(Qt::red));
    ASSERT_TRUE(waitUntil([&] { return published("mpris:artUrl").isValid(); }));

    // The address is taken from playerctl, so the file checked below is the one a client would
    // open.
    const QUrl url(playerctl({"metadata", "mpris:artUrl"}));
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(covers.path()).absoluteFilePath());
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first eight bytes are the PNG signature, so the format is checked by content and not by
    // file name.
    EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QImage cover(url.toLocalFile());
    EXPECT_EQ(cover.size(), QSize(40, 30));
    // PNG is lossless, so the colour has to match exactly.
    EXPECT_EQ(cover.pixelColor(5, 5), QColor(Qt::red));

    // A file without a picture gets its album's cover, found by album title and album artist.
    artwork.albumCover = filled(Qt::blue);
    playAndSettle(b);
    ASSERT_TRUE(waitUntil([&] { return artwork.isAsked(b.id); }));
    // Only this failed answer makes the manager ask for the album, by which time albumCover is
    // already blue.
    artwork.answer(b.id, noPicture);
    // The first track's address may still be published for a while, so the wait is for one that is
    // neither empty nor the old one.
    ASSERT_TRUE(waitUntil([&] {
        const QString art = published("mpris:artUrl").toString();
        return !art.isEmpty() && art != url.toString();
    }));
    // "Various" is the album artist; a lookup by the track artist would have logged "Highways /
    // Night Owls".
    EXPECT_TRUE(artwork.albumRequests.contains("Highways / Various"))
        << artwork.albumRequests.join(", ").toStdString();
    EXPECT_EQ(QImage(QUrl(published("mpris:artUrl").toString()).toLocalFile()).pixelColor(5, 5),
              QColor(Qt::blue));
    // The previous track's cover file is gone with it.
    EXPECT_FALSE(QFileInfo::exists(url.toLocalFile()));
    // Each announcement of the track asks again; once the answers are in, one cover file is left.
    EXPECT_TRUE(waitUntil([&] { return coverFiles().size() == 1; })) << coverFiles().join(", ").toStdString();
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, ALateCoverOfThePreviousTrackIsDropped) {
    const Track a = addTagged("a", "First", "X", "Y", 1);
    const Track b = addTagged("b", "Second", "X", "Y", 2);
    media();
    playAndSettle(a);
    ASSERT_TRUE(waitUntil([&] { return artwork.isAsked(a.id); }));
    // The request for a is still unanswered when b takes over, which sets up the late answer.
    playAndSettle(b);
    ASSERT_TRUE(waitForTitle("Second"));
    ASSERT_TRUE(waitUntil([&] { return artwork.isAsked(b.id); }));

    artwork.answer(a.id, filled(Qt::red));
    spin(300);
    EXPECT_FALSE(published("mpris:artUrl").isValid());
    // The late picture must not even be written to the cache, as no later cover would be bound to
    // clear it away.
    EXPECT_TRUE(coverFiles().isEmpty()) << coverFiles().join(", ").toStdString();

    // Dropping the old answer must not use up the request of the current track.
    artwork.answer(b.id, filled(Qt::green));
    ASSERT_TRUE(waitUntil([&] { return published("mpris:artUrl").isValid(); }));
    EXPECT_EQ(QImage(QUrl(published("mpris:artUrl").toString()).toLocalFile()).pixelColor(5, 5),
              QColor(Qt::green));
    EXPECT_EQ(published("xesam:title").toString(), "Second");
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, PlayerctlChangesThePlayerAndReadsItBack) {
    const Track a = addTagged("a", "First", "X", "Y", 1);
    const Track b = addTagged("b", "Second", "X", "Y", 2);
    queue.setQueue({a, b}, 0);
    const QString song = outsideFile("outside");
    media();
    // One remote command, the state it must lead to, and the playerctl query with the text it must
    // then print.
    struct Row {
        QStringList command;
        std::function<bool()> done; // the player's or the queue's state afterwards
        QStringList readBack;
        QString value;
    };
    // The rows run in order on one player, and each changes what the row before left: the opened
    // file plays, so the last row has something to stop, and None and Off follow other values.
    // Volume 0.3 is compared with a margin because it passes between double and float, while 1.5
    // is cut to exactly 1.0.
    const Row rows[] = {
        // While stopped an opened file replaces the queue and plays, as a launch file does.
        {{"open", QUrl::fromLocalFile(song).toString()},
         [&] {
             return player().playbackState() == PlaybackState::playing && player().currentTrack() &&
                    player().currentTrack()->filePath == song;
         },
         {"metadata", "xesam:url"},
         QUrl::fromLocalFile(song).toString()},
        {{"volume", "0.3"},
         [&] { return std::abs(player().volume() - 0.3f) < 1e-4; },
         {"volume"},
         "0.300000"},
        {{"volume", "1.5"}, [&] { return player().volume() == 1.0f; }, {"volume"}, "1.000000"},
        {{"loop", "Track"}, [&] { return queue.repeatMode() == RepeatMode::One; }, {"loop"}, "Track"},
        {{"loop", "Playlist"}, [&] { return queue.repeatMode() == RepeatMode::All; }, {"loop"}, "Playlist"},
        {{"loop", "None"}, [&] { return queue.repeatMode() == RepeatMode::Off; }, {"loop"}, "None"},
        {{"shuffle", "On"}, [&] { return queue.isShuffleEnabled(); }, {"shuffle"}, "On"},
        {{"shuffle", "Off"}, [&] { return !queue.isShuffleEnabled(); }, {"shuffle"}, "Off"},
        {{"stop"}, [&] { return player().playbackState() == PlaybackState::stopped; }, {"status"}, "Stopped"},
    };
    for (const Row& row : rows) {
        const std::string what = row.command.join(' ').toStdString();
        playerctl(row.command);
        // The player or queue is checked first, then the value read over the bus, so a failure
        // shows which direction broke. The query is repeated because the published value may
        // follow later.
        EXPECT_TRUE(waitUntil(row.done)) << what;
        EXPECT_TRUE(waitUntil([&] { return playerctl(row.readBack) == row.value; }))
            << what << ": " << playerctl(row.readBack).toStdString();
    }
    // A file opened while something plays is only listed.
    playAndSettle(a);
    // The second folder keeps this file apart from the one opened in the first row.
    playerctl({"open", QUrl::fromLocalFile(outsideFile("second")).toString()});
    // The first row's file and this one make 2.
    EXPECT_TRUE(waitUntil([&] { return outside().trackCount() == 2; }));
    spin(200);
    EXPECT_EQ(player().currentTrack()->id, a.id);
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, ChangesMadeElsewhereAreAnnounced) {
    media();
    BusMonitor monitor("type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                       "path='/org/mpris/MediaPlayer2'");
    // Each call of the lambda below sets another volume, 0.51, then 0.52 and so on, so a repeated
    // call is still a change to announce.
    float volume = 0.5f;
    ASSERT_TRUE(monitor.waitUntilListening([&] { player().setVolume(volume += 0.01f); }, "\"Volume\""));

    // 0.25 is exact in binary, so the monitor prints it without rounding digits, and the rising
    // warm-up values cannot have reached it.
    player().setVolume(0.25f);
    EXPECT_TRUE(monitor.hears(R"("Volume"\s+variant\s+double 0.25)")) << monitor.heard().toStdString();
    // The queue is changed directly, not over the bus, and its mode One has to be announced under
    // the MPRIS name "Track".
    queue.setRepeatMode(RepeatMode::One);
    EXPECT_TRUE(monitor.hears(R"("LoopStatus"\s+variant\s+string "Track")")) << monitor.heard().toStdString();
    queue.setShuffleEnabled(true);
    EXPECT_TRUE(monitor.hears(R"("Shuffle"\s+variant\s+boolean true)")) << monitor.heard().toStdString();
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, MetadataCarriesTheFileAndTheRating) {
    Track rated = addTagged("rated", "Open Road", "Night Owls", "Highways", 3);
    ASSERT_TRUE(TrackDAO(library.db()).setRating(rated.id, 4).ok());
    // The row is read again because the first copy was taken before the rating was stored.
    rated = TrackDAO(library.db()).getTrack(rated.id).value();
    media();
    playAndSettle(rated);
    ASSERT_TRUE(waitForTitle("Open Road"));
    EXPECT_EQ(playerctl({"metadata", "xesam:url"}), QUrl::fromLocalFile(rated.filePath).toString());
    // The stored 4 is a share of 5 here: 4 / 5 = 0.8.
    EXPECT_NEAR(playerctl({"metadata", "xesam:userRating"}).toDouble(), 0.8, 1e-6);
}

// The URL carries the name's own bytes: percent-encoded where they are not UTF-8.
TEST_F(SystemMediaIntegrationManagerIntegrationTest, TheUrlOfANameThatIsNotUtf8CarriesItsBytes) {
    // The byte E9 alone is not UTF-8 and becomes %E9; the valid pair C3 A9 stays a readable
    // letter; FF, FE and the space become %FF, %FE and %20.
    const struct {
        QByteArray name;
        const char* encoded;
    } cases[] = {
        {"caf\xE9", "caf%E9.flac"}, {"caf\xC3\xA9", "caf\xC3\xA9.flac"}, {"a\xFF\xFE b", "a%FF%FE%20b.flac"}};
    media();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoded);
        AudioMetadata m = TestLibrary::metadata("named", "Named");
        // The name is joined as bytes and then decoded, so that a QString can carry the bytes that
        // are not UTF-8.
        m.filePath = FilePathCodec::decode(QFile::encodeName(dir.path()) + "/" + c.name + ".flac");
        // The path is given as its encoded bytes, so the copy on disk has exactly the name under
        // test.
        std::filesystem::copy_file(sourceFile.toStdString(), FilePathCodec::encode(m.filePath).toStdString());
        // A different title for each case lets waitForTitle tell the new track from the one
        // before.
        m.title = QString::fromUtf8(c.encoded);
        m.duration = kFileSeconds;
        m.sampleRate = kRate;
        const Track track = TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
        playAndSettle(track);
        ASSERT_TRUE(waitForTitle(track.title));
        const QString url = published("xesam:url").toString();
        EXPECT_TRUE(url.endsWith(QString::fromUtf8(c.encoded))) << url.toStdString();
        // The way back is checked as well: the address has to lead to the same bytes the file was
        // named with.
        EXPECT_EQ(FilePathCodec::encode(FilePathCodec::localPath(QUrl(url))),
                  FilePathCodec::encode(m.filePath));
    }
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, AnOutsideFileShowsThePictureBesideIt) {
    // The real lookups: no picture in the file, no album of the library to lend its folder picture.
    ArtworkManager lookups(library.db());
    // This must come before media(), which hands the source to the manager once.
    artworkSource = &lookups;
    const QString withPicture = outsideFile("with-picture", QColor(Qt::red));
    media();
    outside().openFiles({QUrl::fromLocalFile(withPicture)});
    ASSERT_TRUE(waitUntil(
        [&] { return published("xesam:url").toString() == QUrl::fromLocalFile(withPicture).toString(); }));
    // Each announcement of the track makes its cover again and removes the one before: read the newest.
    QImage cover;
    // The address may name a file that is replaced before it is read, so address and picture are
    // fetched anew until one loads.
    ASSERT_TRUE(waitUntil([&] {
        cover = QImage(QUrl(playerctl({"metadata", "mpris:artUrl"})).toLocalFile());
        return !cover.isNull();
    }));
    // The sides are compared by cross-multiplying to stay in whole numbers: a cover of 128 by 96
    // gives 6144 on both sides.
    EXPECT_EQ(cover.width() * 48, cover.height() * 64); // the folder picture, scaled as every cover is
    const QColor seen = cover.pixelColor(10, 10);
    // The red went through JPEG, so it is tested against limits and not for equality.
    EXPECT_GT(seen.red(), 240);
    EXPECT_LT(seen.green() + seen.blue(), 30);

    // Beside a file with no picture near it, no cover is made up.
    player().stop();
    // A file opened while another plays would only be listed, so the player has to be stopped
    // first.
    settle();
    const QString bare = outsideFile("bare");
    outside().openFiles({QUrl::fromLocalFile(bare)});
    ASSERT_TRUE(
        waitUntil([&] { return published("xesam:url").toString() == QUrl::fromLocalFile(bare).toString(); }));
    // Time for the lookups to end, since a missing cover sends no notice to wait for.
    spin(500);
    EXPECT_FALSE(published("mpris:artUrl").isValid());
}

} // namespace

TEST_F(SystemMediaIntegrationManagerIntegrationTest, AStoppedQueueStillShowsItsCurrentTrack) {
    const Track a = addTagged("a", "Depot", "Night Owls", "Highways", 1);
    const Track b = addTagged("b", "Blue Hour", "Night Owls", "Highways", 2);
    // As after a restart: the queue has its current track, the player has none yet.
    queue.setQueue({a, b}, 1);
    // The queue's own notices pass before the manager exists, so it has to read the current track
    // at its start and cannot learn it from a change.
    spin(20);
    media();
    ASSERT_TRUE(waitForTitle("Blue Hour"));
    EXPECT_EQ(playerctl({"status"}), "Stopped");
    EXPECT_EQ(playerctl({"metadata", "mpris:length"}), "10000000");
    EXPECT_EQ(playerctl({"position"}).toDouble(), 0.0);

    // The end of the queue: stopped at 0 with the last track still shown, as the control bar does.
    player().play();
    settle();
    ASSERT_EQ(player().playbackState(), PlaybackState::playing);
    // The current track is at index 1 of two, so next runs off the end of the queue.
    player().next();
    settle();
    EXPECT_TRUE(waitUntil([&] { return playerctl({"status"}) == "Stopped"; }));
    EXPECT_TRUE(waitForTitle("Blue Hour"));
    EXPECT_EQ(playerctl({"position"}).toDouble(), 0.0);

    queue.clearQueue();
    EXPECT_TRUE(waitUntil([&] { return media().service().metadataMap().isEmpty(); }));
}

TEST_F(SystemMediaIntegrationManagerIntegrationTest, EveryTagReachesItsMetadataKey) {
    AudioMetadata m = TestLibrary::metadata("full", "Open Road");
    m.filePath = dir.filePath("full.flac");
    QFile::copy(sourceFile, m.filePath);
    m.artist = "Night Owls";
    m.album = "Highways";
    m.albumArtist = "Various Owls";
    m.genre = "Dream Pop";
    m.year = 1997;
    m.trackNumber = 4;
    m.duration = kFileSeconds;
    m.sampleRate = kRate;
    // The library names a track by its album's artist where the file has one.
    const Track full = TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    media();
    playAndSettle(full);
    ASSERT_TRUE(waitForTitle("Open Road"));
    // The artist is taken from the stored track, as the library decides it. A year alone becomes
    // the first moment of that year, so 1997 gives 1997-01-01T00:00:00Z.
    const QList<std::pair<QString, QString>> keys = {
        {"xesam:title", "Open Road"},
        {"xesam:artist", full.artistName.value_or("")},
        {"xesam:album", "Highways"},
        {"xesam:albumArtist", "Various Owls"},
        {"xesam:genre", "Dream Pop"},
        {"xesam:contentCreated", "1997-01-01T00:00:00Z"},
        {"xesam:trackNumber", "4"},
        {"mpris:length", "10000000"},
        {"xesam:url", QUrl::fromLocalFile(m.filePath).toString()},
    };
    for (const auto& [key, value] : keys) {
        // Each key is asked for separately over the bus, so its type has to survive the trip too.
        EXPECT_EQ(playerctl({"metadata", key}), value) << key.toStdString();
    }
}
