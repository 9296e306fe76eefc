/*
 * Checks how artwork is found for albums, artists and single tracks, and how it is scaled, cached
 * and invalidated. The fixture builds a temporary home, a library and a manager on its database;
 * each test writes pictures or tagged audio files, sends a request through wait() and compares the
 * text from describe(). Source pictures have distinct shapes, so the resulting size tells which
 * one was used. Results stay in a memory and a disk cache under a normalised key, so a test that
 * wants a fresh lookup must use a new key or invalidate the old one.
 */
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "shared/Paths.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// RGB32 has no alpha channel, so the same image can be saved as JPG or PNG. The tests look at the
// size, not the colour.
QImage solid(int w, int h, QColor color = QColor(200, 60, 30)) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Creates the parent folders first, since QImage::save() doesn't. A failed ASSERT leaves only this
// helper, and the calling test goes on with the failure recorded.
void writeImage(const QString& path, const QImage& image, const char* format) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

// Members are built in this order and destroyed in reverse: the home exists before the library,
// and the manager goes before the database it was given.
class ArtworkManagerTest : public ::testing::Test {
protected:
    TempHome home;
    TestLibrary library;
    ArtworkManager manager{library.db()};

    // Turns a request with a completion into a blocking call. The flag is set only after request()
    // has returned, so a completion called from inside the request fails the test even when its
    // result is right. After 20 seconds without an answer a failure is recorded and a default
    // error returned.
    ArtworkManager::ArtworkResult wait(const std::function<void(ArtworkManager::Completion)>& request) {
        std::optional<ArtworkManager::ArtworkResult> result;
        bool returned = false;
        request([&](const ArtworkManager::ArtworkResult& r) {
            EXPECT_TRUE(returned) << "completions come after the call returned";
            result = r;
        });
        returned = true;
        (void)Polling::until([&] { return result.has_value(); }, 20000);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ArtworkError{});
    }

    // Gives "300x200" for a picture and the error's text otherwise, so one string comparison
    // covers both outcomes.
    static QString describe(const ArtworkManager::ArtworkResult& r) {
        if (std::holds_alternative<QImage>(r)) {
            const QImage& image = std::get<QImage>(r);
            return QString("%1x%2").arg(image.width()).arg(image.height());
        }
        return std::get<ArtworkError>(r).errorDescription();
    }

    // Only the database row is made. The audio file need not exist, which lets the folder tests
    // name an 01.flac they never write.
    void addTrack(const QString& path, const QString& title, const QString& album, const QString& artist) {
        AudioMetadata m = TestLibrary::metadata(QFileInfo(path).completeBaseName(), title);
        m.filePath = path;
        m.album = album;
        m.artist = artist;
        ASSERT_TRUE(TrackDAO(library.db()).insertTrack(m));
    }
};

} // namespace

TEST(ArtworkKeysTest, KeysAndFileNames) {
    // Names are trimmed and lowercased and each space becomes one underscore, so two spaces give
    // two. The artist comes before the album; without an artist its place stays empty, hence the
    // double dash. An inner tab and a slash are kept.
    EXPECT_EQ(ArtworkManager::albumCacheKey(" Gamma", QString("Alpha Beta ")), "album-alpha_beta-gamma");
    EXPECT_EQ(ArtworkManager::albumCacheKey("Gamma", std::nullopt), "album--gamma");
    EXPECT_EQ(ArtworkManager::artistCacheKey("The  Band"), "artist-the__band");
    EXPECT_EQ(ArtworkManager::albumCacheKey("A\tB", QString("é/x")), "album-é/x-a\tb");
    TempHome home;
    TestLibrary library;
    ArtworkManager manager(library.db());
    const QString folder = applicationSupportDirectory() + "/ArtworkCache/";
    // Everything but letters and digits is percent-encoded in these names: - becomes %2D, _
    // becomes %5F, a tab %09. With / as %2F, a key can't lead into a subfolder. The é stays as it
    // is.
    EXPECT_EQ(manager.diskCacheURL("album-alpha_beta-gamma"), folder + "album%2Dalpha%5Fbeta%2Dgamma.png");
    EXPECT_EQ(manager.diskCacheURL("album-é/x-a\tb"), folder + "album%2Dé%2Fx%2Da%09b.png");
}

TEST(ArtworkKeysTest, ScaleToFitGivesThreeHundredOnTheLongerSide) {
    // The factor is 300 over the longer side: 2 for 150x100, 0.25 for 1200x600 and 0.3 for
    // 300x1000. Small pictures are enlarged too.
    EXPECT_EQ(ArtworkManager::scaleToFit(solid(150, 100)).size(), QSize(300, 200));
    EXPECT_EQ(ArtworkManager::scaleToFit(solid(1200, 600)).size(), QSize(300, 150));
    EXPECT_EQ(ArtworkManager::scaleToFit(solid(300, 1000)).size(), QSize(90, 300));
}

TEST_F(ArtworkManagerTest, FolderImagesFollowTheNameOrderAndSkipUndecodableFiles) {
    const QString dir = home.workDir() + "/album";
    writeImage(dir + "/folder.jpg", solid(10, 10), "JPG");
    writeImage(dir + "/cover.png", solid(20, 10), "PNG");
    QFile broken(dir + "/cover.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an image");
    broken.close();
    // The width of 20 shows that cover.png was taken: the undecodable cover.jpg didn't end the
    // search, and folder.jpg ranks lower.
    EXPECT_EQ(ArtworkManager::findFolderImage(dir)->size(), QSize(20, 10));

    const QString other = home.workDir() + "/other";
    writeImage(other + "/Cover.JPG", solid(30, 10), "JPG");
    writeImage(other + "/notes.png", solid(40, 10), "PNG");
    // File names match regardless of case, and a picture with an unrelated name such as notes.png
    // isn't chosen.
    EXPECT_EQ(ArtworkManager::findFolderImage(other)->size(), QSize(30, 10));
    EXPECT_FALSE(ArtworkManager::findFolderImage(home.workDir() + "/missing").has_value());
}

TEST_F(ArtworkManagerTest, AlbumPictureComesFromTheAlbumsFolderAndIsCached) {
    const QString dir = home.workDir() + "/Greatest Hits";
    writeImage(dir + "/cover.jpg", solid(600, 600), "JPG");
    addTrack(dir + "/01.flac", "One", "Greatest Hits", "Artist A");

    // 01.flac doesn't exist on disk, so the picture can only come from the folder of the track's
    // path; 600x600 is scaled to 300x300.
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Greatest Hits", QString("Artist A"), c); })), "300x300");
    const QString key = ArtworkManager::albumCacheKey("Greatest Hits", QString("Artist A"));
    EXPECT_TRUE(QFileInfo::exists(manager.diskCacheURL(key)));
    EXPECT_TRUE(manager.memoryCache().object(key).has_value());

    // A memory hit is still delivered later, on the main queue.
    QFile::remove(dir + "/cover.jpg");
    // The source picture is gone, so only a cache can answer. The different case and the trailing
    // space normalise to the same key.
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("greatest hits ", QString("artist a"), c); })), "300x300");
}

TEST_F(ArtworkManagerTest, ASubstringAlbumDoesNotLendItsPicture) {
    const QString dir = home.workDir() + "/Greatest Hits";
    writeImage(dir + "/cover.jpg", solid(100, 100), "JPG");
    addTrack(dir + "/01.flac", "One", "Greatest Hits", "Artist A");
    // "Greatest" is only a part of the stored title and must not match.
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Greatest", QString("Artist A"), c); })),
              "No artwork found");
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Greatest Hits", QString("Artist B"), c); })),
              "No artwork found");
    // Without an artist the title alone decides, again regardless of case.
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("GREATEST HITS", std::nullopt, c); })), "300x300");
}

TEST_F(ArtworkManagerTest, ArtistsWithoutWebSourcesFindNothingButTheDiskCache) {
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadArtistArtwork("Nobody", c); })), "No artwork found");
    // Planting a file under the key's disk name stands for an earlier run: nothing is in memory,
    // so the answer has to be read from disk.
    writeImage(manager.diskCacheURL(ArtworkManager::artistCacheKey("Somebody")), solid(300, 300), "PNG");
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadArtistArtwork("Somebody", c); })), "300x300");
}

// One audio format with the command that puts a picture into it. The name becomes the test's
// suffix, so it may hold only characters GoogleTest allows there.
struct EmbeddedCase {
    const char* name;
    AudioFixtures::Format format;
    // "%o" is the output file, for a tool that can't write its result over its input.
    QStringList tagger; // program + arguments, "%f" the file, "%p" the picture
};

class EmbeddedArtworkTest : public ArtworkManagerTest, public ::testing::WithParamInterface<EmbeddedCase> {};

TEST_P(EmbeddedArtworkTest, TrackPicturesComeFromTheTags) {
    const EmbeddedCase& c = GetParam();
    AudioFixtures::Spec spec;
    spec.format = c.format;
    spec.frames = 4410;
    const auto path = AudioFixtures::make(spec, home.workDir(), "tagged");
    ASSERT_TRUE(path);
    const QString picture = home.workDir() + "/pic.png";
    writeImage(picture, solid(150, 100), "PNG");
    QString target = *path;
    QStringList args = c.tagger.mid(1);
    // ffmpeg writes a new file, so that one is examined; metaflac changes the generated file in
    // place and target stays the same.
    if (c.tagger.first() == "ffmpeg") {
        target = home.workDir() + "/with-cover." + AudioFixtures::extension(c.format);
    }
    for (QString& a : args) {
        a.replace("%f", *path).replace("%p", picture).replace("%o", target);
    }
    QString log;
    ASSERT_EQ(AudioFixtures::run(c.tagger.first(), args, &log), 0) << log.toStdString();

    // The track is never inserted in the database, so the lookup has to work from these fields and
    // the file itself.
    Track track;
    track.id = 1;
    track.filePath = target;
    track.title = "x";
    track.albumTitle = "Embedded";
    track.artistName = "Band";
    EXPECT_EQ(describe(wait([&](auto cb) { manager.loadTrackArtwork(track, cb); })), "300x200");
    // The picture from a track is stored under its album's key, where an album lookup will find it
    // too.
    EXPECT_TRUE(QFileInfo::exists(manager.diskCacheURL(ArtworkManager::albumCacheKey("Embedded", QString("Band")))));

    // A CUE sub-track of the same file finds the picture in its audio file.
    track.id = 2;
    // The suffix has to be cut off before the file can be opened. The new album title gives a new
    // key, so the cached picture of the first request can't answer.
    track.filePath = target + "#track03";
    track.albumTitle = "Embedded Live";
    EXPECT_EQ(describe(wait([&](auto cb) { manager.loadTrackArtwork(track, cb); })), "300x200");
}

// Both ffmpeg commands take all streams of the audio file and the picture and copy them without
// encoding. The M4a case marks the picture as attached, so it counts as a cover and not as a video
// track.
INSTANTIATE_TEST_SUITE_P(
    Formats, EmbeddedArtworkTest,
    ::testing::Values(EmbeddedCase{"Flac", AudioFixtures::Format::Flac, {"metaflac", "--import-picture-from=%p", "%f"}},
                      EmbeddedCase{"Mp3", AudioFixtures::Format::Mp3,
                                   {"ffmpeg", "-v", "error", "-y", "-i", "%f", "-i", "%p", "-map", "0", "-map", "1",
                                    "-c", "copy", "-id3v2_version", "3", "-f", "mp3", "%o"}},
                      EmbeddedCase{"M4a", AudioFixtures::Format::Alac,
                                   {"ffmpeg", "-v", "error", "-y", "-i", "%f", "-i", "%p", "-map", "0", "-map", "1",
                                    "-c", "copy", "-disposition:v", "attached_pic", "%o"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArtworkManagerTest, AnAlbumWithoutAFolderImageTakesThePictureInItsFirstTrack) {
    AudioFixtures::Spec spec;
    spec.frames = 4410;
    const QString dir = home.workDir() + "/Tagged Album";
    const auto path = AudioFixtures::make(spec, dir, "01");
    ASSERT_TRUE(path);
    // Kept outside the album's folder, so it can't be mistaken for a folder image.
    const QString picture = home.workDir() + "/pic.png";
    writeImage(picture, solid(120, 60), "PNG");
    QString log;
    ASSERT_EQ(AudioFixtures::run("metaflac", {"--import-picture-from=" + picture, *path}, &log), 0) << log.toStdString();
    addTrack(*path, "One", "Tagged Album", "Band");

    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Tagged Album", QString("Band"), c); })), "300x150");
    // A folder image, where there is one, still comes first.
    writeImage(dir + "/folder.png", solid(40, 40), "PNG");
    // Without this the cached 300x150 would be returned and the new folder image never looked for.
    manager.invalidateAlbumArtwork("Tagged Album", QString("Band"));
    // The square result tells the 40x40 folder image from the embedded 120x60 one.
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Tagged Album", QString("Band"), c); })), "300x300");
}

TEST_F(ArtworkManagerTest, TracksWithoutAPictureOrFileGiveNoMetadata) {
    AudioFixtures::Spec spec;
    spec.frames = 4410;
    const auto path = AudioFixtures::make(spec, home.workDir() + "/plain", "plain");
    ASSERT_TRUE(path);
    // A decoy: a track request reads the file's tags and must not fall back to the folder image.
    writeImage(home.workDir() + "/plain/cover.jpg", solid(50, 50), "JPG");
    Track track;
    track.filePath = *path;
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadTrackArtwork(track, c); })), "No metadata found in file");
    // The suffixed path leads to the same untagged file, so the error is the same.
    track.filePath = *path + "#track02";
    track.albumTitle = "Live";
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadTrackArtwork(track, c); })), "No metadata found in file");
}

TEST_F(ArtworkManagerTest, InvalidatingAnAlbumDropsBothCachesSoTheNextLoadResolvesAgain) {
    const QString dir = home.workDir() + "/Tides";
    writeImage(dir + "/cover.jpg", solid(600, 600), "JPG");
    addTrack(dir + "/01.flac", "One", "Tides", "Artist A");
    const QString key = ArtworkManager::albumCacheKey("Tides", QString("Artist A"));
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Tides", QString("Artist A"), c); })), "300x300");
    ASSERT_TRUE(QFileInfo::exists(manager.diskCacheURL(key)));

    // The new shape shows where a later answer comes from: the old picture gives 300x300, this one
    // 300x100.
    writeImage(dir + "/cover.jpg", solid(600, 200), "JPG");
    // Another album's entry is not touched; invalidating an album never cached is no failure.
    manager.invalidateAlbumArtwork("Unknown", std::nullopt);
    EXPECT_TRUE(manager.memoryCache().object(key).has_value());
    // Invalidation normalises names as loading does, so this spelling reaches the entry stored for
    // "Tides" and "Artist A".
    manager.invalidateAlbumArtwork(" tides", QString("ARTIST A"));
    EXPECT_FALSE(manager.memoryCache().object(key).has_value());
    EXPECT_FALSE(QFileInfo::exists(manager.diskCacheURL(key)));
    EXPECT_EQ(describe(wait([&](auto c) { manager.loadAlbumArtwork("Tides", QString("Artist A"), c); })), "300x100");
}
