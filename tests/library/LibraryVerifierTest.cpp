/*
 * Runs LibraryVerifier over a temporary library and checks its findings, its counters and the
 * removal of damaged tracks. Tests put rows in the database with add(), create or leave out the
 * matching files under the music folder, call runToEnd() and then compare the results. The scanner
 * knows a second folder that is never created, which stands for an unmounted disk. Removals are
 * followed through the library update notifications, which the fixture counts, and through queries
 * on the database.
 */
#include "library/LibraryVerifier.h"
#include "database/TrackDAO.h"
#include "library/MediaScannerManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/AudioFixtures.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"
#include "support/TestScanner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

class LibraryVerifierTest : public ::testing::Test {
protected:
    // The offline folder is handed to the scanner but not created, so tracks below it are reported
    // as missing on an unavailable folder. The count of two makes sure that the scanner kept it
    // all the same.
    void SetUp() override {
        music = lib.dirPath() + "/Music";
        offline = lib.dirPath() + "/Offline"; // a library folder whose disk is not mounted
        ASSERT_TRUE(QDir().mkpath(music));
        scanner = makeTestScanner(lib, {music, offline});
        ASSERT_EQ(scanner->pathStatuses().size(), 2);
        NotificationCenter::defaultCenter().addObserver(&owner, Notifications::libraryDidUpdate,
                                                        [this](const Notification&) { ++updates; });
    }
    // Only a database row is made; the file need not exist. The artist follows from the album, so
    // tracks that share an album name also share its artist, and a test can pass another album to
    // see which ones are pruned.
    std::int64_t add(const QString& path, const QString& title, const QString& album = "Damaged") {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.filePath = path;
        m.album = album;
        m.artist = album + " Artist";
        return lib.addTrack(m);
    }
    // A check that returns early cannot be used in a function with a result, so a failed open is
    // recorded and the test goes on. The file is closed when this returns.
    QString writeBytes(const QString& name, const QByteArray& bytes) {
        QFile file(music + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // A FLAC stream of zero samples (its default padding keeps it well over 128 bytes).
    QString emptyFlac() {
        const QString raw = writeBytes("empty.raw", {});
        const QString out = music + "/empty.flac";
        // Raw input has no header, so the sample format has to be spelled out. Empty input then
        // gives a valid stream with no samples.
        EXPECT_EQ(
            AudioFixtures::run("flac", {"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                                        "--channels=2", "--bps=16", "--sample-rate=44100", "-o", out, raw}),
            0);
        return out;
    }
    QString healthyFlac() {
        AudioFixtures::Spec spec;
        spec.frames = 4410;
        const auto made = AudioFixtures::make(spec, music, "healthy");
        EXPECT_TRUE(made.has_value());
        return made.value_or(QString());
    }
    // The wait turns the event loop, which lets the verifier report its end to this thread. Once
    // this returns without a failure, the results can be read.
    void runToEnd(LibraryVerifier& verifier) {
        verifier.verify();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !verifier.isVerifying(); }, 60000));
    }
    // "title: reason [unavailable]" in the order of the results.
    static QStringList findings(const LibraryVerifier& verifier) {
        QStringList list;
        for (const VerificationResult& r : verifier.results()) {
            list << r.trackTitle + ": " + verificationErrorRawValue(r.errorType) +
                        (r.onUnavailableFolder ? " [unavailable]" : "");
        }
        return list;
    }
    // Comparing hashes from before and after a removal proves that the file's content was not
    // touched.
    QByteArray hashOf(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // The library is declared before the scanner, so it is destroyed after the scanner that was
    // built on it.
    TestLibrary lib;
    std::unique_ptr<MediaScannerManager> scanner;
    QString music;
    QString offline;
    QObject owner;
    int updates = 0;
};

TEST_F(LibraryVerifierTest, EachDamagedFileGetsOneFindingInExaminationOrder) {
    const QString healthy = healthyFlac();
    // At 128 bytes this is one byte longer than tiny.flac, which puts the two on either side of
    // the size limit: 127 is too small, while 128 gets as far as the attempt to open it.
    QByteArray noise(128, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        // The bytes are the same on each run: 11, 84, 157, 230, then 303 % 251 = 52. The first is
        // not the "f" that a FLAC stream starts with.
        noise[i] = static_cast<char>((i * 73 + 11) % 251);
    }
    struct Case {
        QString path;
        const char* expected; // nullptr: healthy
    };
    // The part after # names a sub-track of the file before it. Sub-tracks of a healthy file yield
    // nothing, but each sub-track of a missing file gets a finding of its own.
    const Case cases[] = {
        {music + "/missing.flac", "File not found"},
        {writeBytes("tiny.flac", QByteArray(127, 'x')), "File too small"},
        {writeBytes("noise.flac", noise), "Cannot open file"},
        // The tag layer gives no length for a stream without samples; its decoder finds none.
        {emptyFlac(), "Invalid duration (0)"},
        {healthy, nullptr},
        {healthy + "#track01", nullptr},
        {healthy + "#track02", nullptr},
        {music + "/gone.flac#track01", "File not found"},
        {music + "/gone.flac#track02", "File not found"},
        {offline + "/away.flac", "File not found [unavailable]"},
    };
    std::map<std::int64_t, QString> expected;
    for (const Case& c : cases) {
        const QString title = QFileInfo(c.path).fileName();
        const std::int64_t id = add(c.path, title);
        ASSERT_GT(id, 0) << c.path.toStdString();
        if (c.expected) {
            expected[id] = title + ": " + c.expected;
        }
    }
    QStringList inOrder;
    // The expected order is taken from getAllTracks() rather than from the order of insertion.
    // Healthy tracks have no entry in the map and are skipped.
    for (const Track& t : TrackDAO(lib.db()).getAllTracks()) {
        if (expected.count(t.id)) {
            inOrder << expected[t.id];
        }
    }
    LibraryVerifier verifier(lib.db(), *scanner);
    runToEnd(verifier);
    EXPECT_EQ(findings(verifier), inOrder);
    // The total includes the three healthy rows: ten tracks are checked and seven findings result.
    EXPECT_EQ(verifier.totalChecked(), std::size(cases));
    EXPECT_EQ(verifier.progress(), 1.0);
    EXPECT_EQ(verifier.unavailableFolderResultCount(), 1);
}

// Counts the opens of one file, as the kernel sees them.
class OpenCounter {
public:
    // Without the non-blocking flag, the last read in take() would hang as soon as the queue was
    // empty.
    explicit OpenCounter(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            // Closes too: the kernel folds identical unread events into one, and opens alternating
            // with closes never are.
            inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
        }
    }
    ~OpenCounter() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time.
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    // Reading removes the events, so each call returns the opens since the previous one. The loop
    // ends when a read finds nothing more and fails.
    int take() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                // Events vary in length: a fixed header is followed by len bytes of name, so the
                // step has to be worked out from each event.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return opens;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

TEST_F(LibraryVerifierTest, TheSubTracksOfOneAudioFileOpenItOnce) {
    const QString audio = healthyFlac();
    add(audio + "#track01", "One");
    // The counter starts after the file has been written, so the opens made while creating it are
    // not included.
    OpenCounter counter(audio);
    ASSERT_TRUE(counter.ok());
    LibraryVerifier verifier(lib.db(), *scanner);
    runToEnd(verifier);
    // How many opens one track costs is left free, since checking a file may take several. Only
    // the comparison with the second run matters.
    const int opensForOne = counter.take();
    ASSERT_GT(opensForOne, 0);

    add(audio + "#track02", "Two");
    add(audio + "#track03", "Three");
    runToEnd(verifier);
    EXPECT_EQ(counter.take(), opensForOne) << "three sub-tracks cost what one does";
    EXPECT_TRUE(verifier.results().isEmpty());
    // The same verifier ran twice, and its total covers the last run alone: three, not one plus
    // three.
    EXPECT_EQ(verifier.totalChecked(), 3);
}

TEST_F(LibraryVerifierTest, RawValuesConvertBackOnlyWhenExact) {
    for (VerificationError e : {VerificationError::fileNotFound, VerificationError::cannotOpen,
                                VerificationError::zeroDuration, VerificationError::tooSmall}) {
        EXPECT_EQ(verificationErrorFromRawValue(verificationErrorRawValue(e)), e);
    }
    // Each of these differs from a real value in one way: letter case, a trailing space, no text
    // at all, or the missing "(0)".
    for (const char* raw : {"file not found", "File not found ", "", "Invalid duration"}) {
        EXPECT_FALSE(verificationErrorFromRawValue(raw)) << raw;
    }
}

TEST_F(LibraryVerifierTest, AnEmptyLibraryEndsAtOnceWithFullProgress) {
    LibraryVerifier verifier(lib.db(), *scanner);
    runToEnd(verifier);
    // With no tracks there is nothing to divide by, so full progress has to be reported as a case
    // of its own.
    EXPECT_EQ(verifier.progress(), 1.0);
    EXPECT_EQ(verifier.totalChecked(), 0);
    EXPECT_TRUE(verifier.results().isEmpty());
}

TEST_F(LibraryVerifierTest, ManyFindingsArePublishedInBatches) {
    constexpr int count = 3000;
    // The query counts from 1 to 3000 and names files that do not exist, so each row becomes a
    // finding without any file being written.
    ASSERT_TRUE(lib.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO tracks (title, title_sort, duration, file_path, file_size, date_added, date_modified) "
        "SELECT i, i, 1.0, ? || '/missing-' || i || '.flac', 1000, 0.0, 0.0 FROM n",
        {count, music}));
    LibraryVerifier verifier(lib.db(), *scanner);
    QSignalSpy changes(&verifier, &LibraryVerifier::resultsChanged);
    verifier.verify();
    verifier.verify(); // ignored while the first one runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return !verifier.isVerifying(); }, 60000));
    // Signals still queued when the run ends get time to arrive before they are counted.
    QTest::qWait(50);
    EXPECT_EQ(verifier.results().size(), count);
    EXPECT_EQ(verifier.totalChecked(), count);
    EXPECT_EQ(verifier.progress(), 1.0);
    // Fewer than 100 signals for 3000 findings means that each one covers over 30 findings on
    // average.
    EXPECT_LT(changes.size(), 100) << "not one copy of the list per track";

    // A verifier that goes away mid-run stops and publishes nothing afterwards.
    auto doomed = std::make_unique<LibraryVerifier>(lib.db(), *scanner);
    doomed->verify();
    // The verifier is destroyed while its run may still be going, and the wait afterwards gives
    // any late call to it the chance to surface.
    doomed.reset();
    QTest::qWait(100);
}

TEST_F(LibraryVerifierTest, RemovalsDeleteRowsPruneAlbumsAndLeaveFilesAlone) {
    const QString healthy = healthyFlac();
    const QString tiny = writeBytes("tiny.flac", QByteArray(100, 'x'));
    const QByteArray healthyHash = hashOf(healthy);
    const QByteArray tinyHash = hashOf(tiny);
    // The missing and the tiny track share the default album, while the other two have albums of
    // their own. This lets the queries below show which albums lose their last track.
    const std::int64_t missing = add(music + "/missing.flac", "Missing");
    const std::int64_t small = add(tiny, "Tiny");
    const std::int64_t away = add(offline + "/away.flac", "Away", "Offline Album");
    add(healthy, "Healthy", "Good");
    scanner->refreshLibraryStatistics();
    LibraryVerifier verifier(lib.db(), *scanner);
    runToEnd(verifier);
    ASSERT_EQ(verifier.results().size(), 3);

    ASSERT_TRUE(verifier.removeTrack(missing));
    EXPECT_EQ(findings(verifier).filter("Missing"), QStringList());
    EXPECT_EQ(verifier.results().size(), 2);
    // The total describes the finished run, so removing a track shortens the list of results but
    // leaves the four checked tracks as they were.
    EXPECT_EQ(verifier.totalChecked(), 4);
    EXPECT_EQ(verifier.progress(), 1.0);
    // Each successful removal announces one library update, which arrives through the event loop
    // and must be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 10000));

    ASSERT_TRUE(verifier.removeAllDamaged());
    EXPECT_EQ(findings(verifier), QStringList("Away: File not found [unavailable]")) << "kept unless asked";
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 2; }, 10000));
    // The shared album has now lost both its tracks and is gone; the offline one keeps its track
    // and stays.
    EXPECT_EQ(lib.scalar("SELECT group_concat(title) FROM (SELECT title FROM albums ORDER BY title)"),
              "Good,Offline Album");
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks WHERE id IN (?, ?)", {missing, small}), "0");

    // Passing true also includes tracks on unavailable folders, so the last finding goes and its
    // album with it.
    ASSERT_TRUE(verifier.removeAllDamaged(true));
    EXPECT_TRUE(verifier.results().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 3; }, 10000));
    EXPECT_EQ(lib.scalar("SELECT group_concat(title) FROM albums"), "Good");
    EXPECT_EQ(lib.scalar("SELECT track_count FROM albums"), "1");
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks WHERE id = ?", {away}), "0");
    EXPECT_EQ(hashOf(healthy), healthyHash);
    EXPECT_EQ(hashOf(tiny), tinyHash);
}

TEST_F(LibraryVerifierTest, AFailedDeleteKeepsTheResult) {
    const std::int64_t missing = add(music + "/missing.flac", "Missing");
    add(music + "/other.flac", "Other");
    LibraryVerifier verifier(lib.db(), *scanner);
    runToEnd(verifier);
    ASSERT_EQ(verifier.results().size(), 2);
    // The trigger refuses only the second track. The first could be deleted on its own, so finding
    // both rows afterwards shows that the whole removal was undone.
    ASSERT_TRUE(lib.db().execute("CREATE TRIGGER refuse BEFORE DELETE ON tracks WHEN OLD.title = 'Other' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_FALSE(verifier.removeAllDamaged());
    EXPECT_EQ(verifier.results().size(), 2) << "one transaction: neither row goes";
    EXPECT_EQ(lib.scalar("SELECT COUNT(*) FROM tracks"), "2");
    // Closing the database makes the single removal fail as well, and its result must also stay in
    // the list.
    lib.db().closeDatabase();
    EXPECT_FALSE(verifier.removeTrack(missing));
    EXPECT_EQ(verifier.results().size(), 2);
    // A notification sent by mistake would arrive during this wait and raise the counter.
    QTest::qWait(100);
    EXPECT_EQ(updates, 0);
}

} // namespace
