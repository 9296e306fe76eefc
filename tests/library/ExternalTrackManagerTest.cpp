/*
 * Runs ExternalTrackManager with a real database, play queue and player on generated FLAC files
 * that lie outside the library. Opened paths are imported on the manager's own queue, stored in
 * the external tables, published as a list and, if the player is stopped, queued and played.
 * Because that work crosses queues, the tests go through open(), which waits for each stage, or
 * hold a queue on purpose to fix the order of events. The same database serves a second manager in
 * the reload test, and the library's own tables are compared before and after playing.
 */
#include "library/ExternalTrackManager.h"

#include "database/ExternalTrackDAO.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace player_fixture;

namespace {

// Collects what the import logs, so a skipped file can be seen with its reason.
struct LogCapture {
    LogCapture() {
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda cannot capture anything and has to
        // reach its list through the static lines(). That list outlives the object, which is why
        // the constructor empties it first.
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }
    QtMessageHandler previous = nullptr;
};

class ExternalTrackManagerTest : public PlayerManagerFixture {
protected:
    static void SetUpTestSuite() {
        PlayerManagerFixture::SetUpTestSuite();
        // Made once for the whole suite; tests work on copies. A fixture that could not be made is
        // stored as an empty path, which SetUp() turns into a failure.
        songs = new QTemporaryDir;
        for (const char* title : {"First", "Second", "Third"}) {
            AudioFixtures::Spec spec;
            spec.frames = kRate;
            spec.tags = {{QStringLiteral("TITLE"), QString::fromLatin1(title)},
                         {QStringLiteral("ARTIST"), QStringLiteral("Outside Artist")}};
            songPaths
                << AudioFixtures::make(spec, songs->path(), QString::fromLatin1(title)).value_or(QString());
        }
    }
    static void TearDownTestSuite() {
        delete songs;
        songPaths.clear();
        PlayerManagerFixture::TearDownTestSuite();
    }

    void SetUp() override {
        PlayerManagerFixture::SetUp();
        for (const QString& path : songPaths) {
            ASSERT_FALSE(path.isEmpty()) << "a FLAC fixture could not be made";
        }
        player();
        external = makeManager();
    }
    void TearDown() override {
        // The manager works with the database, queue and player of the base fixture, so it has to
        // go before they are taken down.
        external.reset();
        PlayerManagerFixture::TearDown();
    }

    std::unique_ptr<ExternalTrackManager> makeManager() {
        return std::make_unique<ExternalTrackManager>(
            ExternalTrackManager::Dependencies{library.db(), queue, player()});
    }

    // A copy of fixture song `index` (0 First, 1 Second, 2 Third) at `relative` below the test folder.
    QString song(int index, const QString& relative) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // copy() does not overwrite, so a relative path can be used only once within a test.
        EXPECT_TRUE(QFile::copy(songPaths[index], path));
        return QFileInfo(path).absoluteFilePath();
    }
    QString writeFile(const QString& relative, const QByteArray& bytes) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QFileInfo(path).absoluteFilePath();
    }

    // The import, its main-queue ending and the player requests it made have all run.
    void open(const QList<QUrl>& urls) {
        external->openFiles(urls);
        // Imports run one after another on this queue, so an empty block gets its turn only when
        // the requests made before it are done. Their results are then handed to the main thread,
        // where spin() lets them arrive and settle() lets the player finish what they started.
        external->importQueue().sync([] {});
        spin(20);
        settle();
    }
    void open(const QStringList& paths) {
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        open(urls);
    }

    static QStringList titles(const QList<Track>& tracks) {
        QStringList out;
        for (const Track& t : tracks) {
            out << t.title;
        }
        return out;
    }
    static QList<std::int64_t> ids(const QList<Track>& tracks) {
        QList<std::int64_t> out;
        for (const Track& t : tracks) {
            out << t.id;
        }
        return out;
    }
    // Every library table an outside file must never reach.
    QString libraryTables() const {
        // A text dump of whole tables, so that a changed column shows up as well as an added row.
        // Callers compare two dumps from the same test.
        QString dump;
        for (const char* table : {"tracks", "albums", "artists", "genres", "composers", "playlists",
                                  "playlist_tracks", "play_history"}) {
            dump += library.sqlite3(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table))) + "\n";
        }
        return dump;
    }

    static inline QTemporaryDir* songs = nullptr;
    static inline QStringList songPaths;
    std::unique_ptr<ExternalTrackManager> external;
};

TEST_F(ExternalTrackManagerTest, AFolderOpenedWhileStoppedIsListedQueuedAndPlayedFromItsFirstFile) {
    song(0, "Album/01 First.flac");
    song(1, "Album/02 Second.flac");
    song(2, "Album/Disc 2/03 Third.flac");
    // Has the FLAC marker at the start but no usable stream after it, so it passes for audio by
    // name and opening bytes and must be skipped when it is read.
    const QString broken = writeFile("Album/broken.flac", QByteArray("fLaC") + QByteArray(300, '\x5a'));
    writeFile("Album/cover.jpg", QByteArray(64, '\xff'));
    library.addTrack("library", "Library Song");
    const QString before = libraryTables();
    QSignalSpy counts(external.get(), &ExternalTrackManager::trackCountChanged);
    QList<int> countsSeenWithTheList; // list and count are published together
    // Reads the count from inside the list's signal. A count updated after the signal would be
    // recorded as 0 instead of 3.
    QObject::connect(external.get(), &ExternalTrackManager::tracksChanged,
                     [&] { countsSeenWithTheList << external->trackCount(); });

    LogCapture log;
    open({QUrl::fromLocalFile(dir.filePath("Album"))});
    EXPECT_EQ(countsSeenWithTheList, QList<int>{3});

    const QStringList expected{"First", "Second", "Third"};
    EXPECT_EQ(titles(external->tracks()), expected);
    EXPECT_EQ(external->trackCount(), 3);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.front().front().toInt(), 3);
    EXPECT_EQ(titles(queue.queue()), expected) << "the queue becomes the opened files, in folder order";
    EXPECT_EQ(ids(queue.queue()), ids(external->tracks()));
    for (const Track& t : external->tracks()) {
        EXPECT_LT(t.id, 0) << "outside files carry negated store ids";
        // The sign keeps outside files apart from library tracks, whose ids are positive. Store id
        // 5 appears in the list and the queue as -5, and externalId() turns it back.
        EXPECT_EQ(ExternalTrackDAO::externalId(t), -t.id);
        EXPECT_EQ(t.artistName, "Outside Artist");
    }
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->title, "First");
    EXPECT_TRUE(log.lines().filter(broken).size() == 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines().filter(QStringLiteral("damaged")).size() == 1);

    // Past the play-count delay: playing an outside file writes nothing into the library.
    spin(500);
    settle();
    EXPECT_EQ(libraryTables(), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM external_tracks"), "3");
}

// A scan's write batches can hold the database queue for a while: the sound of an opened file
// needs only the file, so it starts first and the listing follows without restarting it.
TEST_F(ExternalTrackManagerTest, FilesOpenedWhileTheDatabaseIsBusyPlayBeforeTheyAreListed) {
    song(0, "Busy/01 First.flac");
    song(1, "Busy/02 Second.flac");
    // The manager's start-up tidying of the list runs on the import queue and needs the database:
    // done first, so that only the opening waits behind the held database queue.
    external->importQueue().sync([] {});
    std::promise<void> release;
    auto holding = std::make_shared<std::atomic<bool>>(false);
    // Occupies the database queue until release is set. The shared future can be copied along with
    // the block. If an assertion ends the test early, destroying the promise also makes the future
    // ready, so the queue is not held for good.
    library.db().dbQueue().async([held = release.get_future().share(), holding] {
        holding->store(true);
        held.wait();
    });
    // The block must be running before the files are opened, or the import could reach the
    // database ahead of it.
    ASSERT_TRUE(Polling::until([&] { return holding->load(); }, 30'000));

    // Calls openFiles() directly: open() would wait for an import that cannot end until the
    // database is released further down.
    external->openFiles({QUrl::fromLocalFile(dir.filePath("Busy"))});
    EXPECT_TRUE(Polling::until([&] { return player().playbackState() == PlaybackState::playing; }, 30'000))
        << "the sound waited for the database";
    EXPECT_EQ(external->trackCount(), 0) << "listed only once the database is free";
    // Holding the pointer keeps this player object alive, so a new one cannot turn up at the same
    // address and pass the comparison at the end.
    const std::shared_ptr<AudioPlayer> sounding = player().audioPlayer();
    EXPECT_TRUE(player().currentTrack() && player().currentTrack()->title == "First");
    release.set_value();

    // The stored entries take the early one's place; the player follows, the sound goes on.
    EXPECT_TRUE(Polling::until([&] { return external->trackCount() == 2; }, 30'000));
    external->importQueue().sync([] {});
    settle();
    EXPECT_EQ(titles(queue.queue()), QStringList({"First", "Second"}));
    EXPECT_EQ(ids(queue.queue()), ids(external->tracks()));
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, external->tracks().front().id);
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(player().audioPlayer(), sounding) << "the sound was started again";
}

TEST_F(ExternalTrackManagerTest, FilesOpenedWhilePlayingOrPausedAreOnlyListed) {
    for (const PlaybackState state : {PlaybackState::playing, PlaybackState::paused}) {
        SCOPED_TRACE(rawValue(state).toStdString());
        const Track current = addTrack(QStringLiteral("current-") + rawValue(state));
        playAndSettle(current);
        if (state == PlaybackState::paused) {
            player().pause();
            settle();
        }
        // The manager lives through both rounds, so the second starts with one file already
        // listed. The state's name in the paths keeps the two copies of the song apart.
        const int listedBefore = external->trackCount();

        open(QStringList{song(1, rawValue(state) + "/Second.flac")});

        EXPECT_EQ(external->trackCount(), listedBefore + 1);
        EXPECT_EQ(external->tracks().last().title, "Second");
        EXPECT_EQ(player().playbackState(), state);
        EXPECT_EQ(player().currentTrack()->id, current.id);
        EXPECT_EQ(ids(queue.queue()), QList<std::int64_t>{current.id}) << "the queue is left as it was";
        player().stop();
        settle();
    }
}

TEST_F(ExternalTrackManagerTest, OpeningAListedFileAgainKeepsItsOneEntry) {
    const QString first = song(0, "Again/First.flac");
    const QString second = song(1, "Again/Second.flac");
    open(QStringList{first});
    ASSERT_EQ(external->trackCount(), 1);
    const std::int64_t firstId = external->tracks().front().id;
    // Opened files replace the queue only while the player is stopped, so each request whose queue
    // is checked needs a stop first.
    player().stop();
    settle();

    // Alone, named twice in one request, and inside its folder: still one entry, queued once.
    open(QStringList{first, first});
    EXPECT_EQ(ids(queue.queue()), QList<std::int64_t>{firstId});
    player().stop();
    settle();
    // The file is reached twice, through its folder and through a path spelled with "/./". Both
    // must come down to the same stored path, or a second entry would appear.
    open(QStringList{dir.filePath("Again"), dir.filePath("Again/./First.flac")});

    EXPECT_EQ(titles(external->tracks()), QStringList({"First", "Second"}));
    EXPECT_EQ(external->tracks().front().id, firstId);
    EXPECT_EQ(scalar("SELECT count(*) FROM external_tracks WHERE file_path = ?", {first}), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM external_tracks WHERE file_path = ?", {second}), "1");
    EXPECT_EQ(titles(queue.queue()), QStringList({"First", "Second"}));
    EXPECT_EQ(queue.queue().front().id, firstId);

    // Once the page has removed its entry, opening the file lists it anew.
    ASSERT_TRUE(library.db().execute("DELETE FROM external_playlist_tracks WHERE track_id = ?", {-firstId}));
    player().stop();
    settle();
    open(QStringList{first});
    EXPECT_EQ(titles(external->tracks()), QStringList({"Second", "First"}));
    EXPECT_NE(external->tracks().last().id, firstId);
}

TEST_F(ExternalTrackManagerTest, NothingImportableLeavesListQueueAndPlayerAlone) {
    const Track queued = addTrack("queued");
    // The player is stopped, so a single imported file would replace this queue. Finding the track
    // still there shows that nothing was taken in.
    queue.setQueue({queued}, 0);
    writeFile("Nothing/sheet.cue", "FILE \"x.flac\" WAVE\n");
    writeFile("Nothing/list.m3u", "x.flac\n");
    writeFile("Nothing/Empty/readme.txt", "text");
    const QString broken = writeFile("broken.mp3", QByteArray(500, '\0'));
    QSignalSpy published(external.get(), &ExternalTrackManager::tracksChanged);

    // The same sheet is given both through its folder and by name, to show that naming it directly
    // does not make it importable. The http address carries the path of a real song, so it must be
    // refused for not being a local file.
    open(QList<QUrl>{QUrl::fromLocalFile(dir.filePath("Nothing")),
                     QUrl::fromLocalFile(dir.filePath("Nothing/sheet.cue")),
                     QUrl::fromLocalFile(dir.filePath("missing.flac")), QUrl::fromLocalFile(broken),
                     QUrl(QStringLiteral("http://127.0.0.1/") + songPaths[0])});

    EXPECT_EQ(published.size(), 1) << "the list is still reloaded";
    EXPECT_EQ(external->trackCount(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM external_tracks"), "0");
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
    EXPECT_EQ(ids(queue.queue()), QList<std::int64_t>{queued.id});
}

TEST_F(ExternalTrackManagerTest, TheListIsReadBackFromTheStoreAtCreationAndOnReload) {
    const QString first = song(0, "Keep/First.flac");
    const QString third = song(2, "Keep/Third.flac");
    // Two requests back to back run one after the other, in the order they were made.
    external->openFiles({QUrl::fromLocalFile(third)});
    external->openFiles({QUrl::fromLocalFile(first)});
    external->importQueue().sync([] {});
    spin(20);
    settle();
    ASSERT_EQ(titles(external->tracks()), QStringList({"Third", "First"}));
    const QList<std::int64_t> stored = ids(external->tracks());

    // A new manager over the same store, as at the next start.
    external = makeManager();
    EXPECT_EQ(titles(external->tracks()), QStringList({"Third", "First"}));
    EXPECT_EQ(ids(external->tracks()), stored);
    EXPECT_EQ(external->trackCount(), 2);
    EXPECT_EQ(external->tracks().front().filePath, third);

    // The page removes an entry with its own statement, then asks for a reload.
    ASSERT_TRUE(
        library.db().execute("DELETE FROM external_playlist_tracks WHERE track_id = ?", {-stored[0]}));
    QSignalSpy counts(external.get(), &ExternalTrackManager::trackCountChanged);
    // Reloads before it returns, so the list and count can be checked straight away, with one
    // count signal for the change.
    external->reloadTracks();
    EXPECT_EQ(titles(external->tracks()), QStringList({"First"}));
    EXPECT_EQ(external->trackCount(), 1);
    EXPECT_EQ(counts.size(), 1);
}

TEST_F(ExternalTrackManagerTest, ImportsQueuedWhenTheManagerGoesAreDropped) {
    const QString first = song(0, "Gone/First.flac");
    // Keeps the import queue busy for 100 ms, so the request on the next line is still waiting
    // when the manager is destroyed. Without this the import might already have started, and the
    // test would no longer show that waiting requests are dropped.
    external->importQueue().async([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    external->openFiles({QUrl::fromLocalFile(first)});
    external.reset();
    // Gives anything still on its way to the main thread time to arrive before the checks.
    spin(50);
    EXPECT_EQ(scalar("SELECT count(*) FROM external_tracks"), "0");
    EXPECT_EQ(player().playbackState(), PlaybackState::stopped);
}

} // namespace
