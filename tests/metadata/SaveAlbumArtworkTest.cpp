/*
 * Checks how a chosen cover is stored for an album: as cover.jpg when the tracks share one
 * writable folder, and inside the audio files when they are spread out or the folder refuses. Real
 * audio files are generated, given a front and a back cover, read back and entered in the library,
 * so a save goes through actual tag writing. An observer collects the album ids announced after a
 * save, and a save that wrote nothing must leave both that list and the caches empty. Permissions
 * are changed around the calls to force failures. The last test covers the choice among several
 * embedded pictures.
 */
#include "audio/tags/AudioFile.h"
#include "database/AlbumDAO.h"
#include "database/TrackDAO.h"
#include "library/AudioMetadataReader.h"
#include "metadata/ArtworkManager.h"
#include "metadata/MusicBrainzSpacer.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using AudioFixtures::Format;

namespace {

QImage solid(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray jpeg(const QImage& image) { return ArtworkManager::jpegData(image, 90); }

TagLib::ByteVector bytes(const QByteArray& data) { return TagLib::ByteVector(data.constData(), unsigned(data.size())); }

// The caller gets a bare pointer and must hand it to a TagLib addPicture(), which takes over
// ownership.
TagLib::FLAC::Picture* backBlock(const QByteArray& data) {
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::BackCover);
    picture->setMimeType("image/jpeg");
    picture->setData(bytes(data));
    return picture;
}

// A back cover put in with TagLib itself, so the writer under test has something to keep.
void addBackCover(const QString& path, Format format, const QByteArray& data) {
    const QByteArray name = QFile::encodeName(path);
    switch (format) {
    case Format::Flac: {
        TagLib::FLAC::File file(name.constData());
        file.addPicture(backBlock(data));
        ASSERT_TRUE(file.save());
        break;
    }
    case Format::Mp3: {
        TagLib::MPEG::File file(name.constData());
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::BackCover);
        frame->setMimeType("image/jpeg");
        frame->setPicture(bytes(data));
        // `true` creates the ID3v2 tag if the file has none, so the pointer can be used directly.
        // The tag owns the frame from here on.
        file.ID3v2Tag(true)->addFrame(frame);
        ASSERT_TRUE(file.save());
        break;
    }
    case Format::Vorbis: {
        TagLib::Ogg::Vorbis::File file(name.constData());
        file.tag()->addPicture(backBlock(data));
        ASSERT_TRUE(file.save());
        break;
    }
    case Format::Opus: {
        TagLib::Ogg::Opus::File file(name.constData());
        file.tag()->addPicture(backBlock(data));
        ASSERT_TRUE(file.save());
        break;
    }
    default:
        break; // MP4 keeps no picture types
    }
}

// Hashes the whole file, tags included, so even a rewritten tag with the audio untouched shows up
// as a difference.
QByteArray digest(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class SaveAlbumArtworkTest : public ::testing::Test {
protected:
    TempHome home;
    TestLibrary library;
    MusicBrainzSpacer spacer;
    // Declared after the library and the spacer it is built on, so it is destroyed before them.
    ArtworkManager manager{library.db(), spacer};
    QObject observerOwner;
    QList<qint64> notices;
    // Raised by save() only once the manager's call is over, which lets the observer tell a
    // notification posted from inside the call from one delivered later.
    bool returned = false;

    // The three covers differ in size, so a size check alone tells which of them was read back.
    const QImage oldFront = solid(64, 64, Qt::red);
    const QImage back = solid(32, 48, Qt::blue);
    const QImage chosen = solid(600, 400, Qt::green);

    void SetUp() override {
        NotificationCenter::defaultCenter().addObserver(&observerOwner, Notifications::artworkDidChange,
                                                        [this](const Notification& n) {
                                                            EXPECT_TRUE(returned) << "posted after the call returned";
                                                            notices << n.userInfo.value("albumId").toLongLong();
                                                        });
    }
    // The notification centre outlives each test and the handler captures `this`, so it has to be
    // removed before the fixture is destroyed.
    void TearDown() override { NotificationCenter::defaultCenter().removeObservers(&observerOwner); }

    // A track of album "Chosen" by "Band" in `folder`, holding an old front cover and (where the format
    // has types) a back cover.
    QString addTrack(Format format, const QString& folder, int number) {
        AudioFixtures::Spec spec;
        spec.format = format;
        spec.frames = 4410;
        spec.tags = {{"TITLE", QString("Song %1").arg(number)}, {"ALBUM", "Chosen"}, {"ARTIST", "Band"},
                     {"ALBUMARTIST", "Band"}, {"TRACKNUMBER", QString::number(number)}};
        QDir().mkpath(folder);
        QString error;
        // The number is padded to two digits, so track 1 is named "01".
        const auto path = AudioFixtures::make(spec, folder, QString("%1").arg(number, 2, 10, QChar('0')), &error);
        EXPECT_TRUE(path) << error.toStdString();
        if (!path) {
            return {};
        }
        // This call returns a value only when something went wrong, so an empty result means
        // success.
        EXPECT_FALSE(AudioFile::replaceFrontCover(*path, jpeg(oldFront)).has_value());
        addBackCover(*path, format, jpeg(back));
        // The library row is made from the finished file, after both covers are in it.
        const auto metadata = AudioMetadataReader::readMetadata(*path);
        EXPECT_TRUE(metadata);
        EXPECT_GT(library.addTrack(*metadata), 0);
        return *path;
    }

    // The title must find exactly one album, which also shows that tracks from different folders
    // and formats were grouped together. If none is found, a default album is returned after the
    // failed check.
    Album album() {
        const auto albums = AlbumDAO(library.db()).searchAlbums("Chosen", 10);
        EXPECT_EQ(albums.size(), 1);
        return albums.value(0);
    }

    // Notifications arrive after the call, so events are run for another 100 ms before a test
    // looks at `notices`. `returned` is set before that, or the observer would report each of them
    // as too early.
    ArtworkSaveResult save(const Album& a) {
        returned = false;
        const ArtworkSaveResult result = manager.saveAlbumArtwork(a, chosen);
        returned = true;
        Polling::runFor(100);
        return result;
    }

    QString cacheKey() const { return ArtworkManager::albumCacheKey("Chosen", QString("Band")); }
};

} // namespace

TEST_F(SaveAlbumArtworkTest, OneFolderGetsCoverJpgAndTheAudioFilesStayAsTheyWere) {
    const QString folder = home.workDir() + "/one";
    const QStringList files = {addTrack(Format::Flac, folder, 1), addTrack(Format::Mp3, folder, 2)};
    // A small cover.jpg is already there, so the 600x400 found afterwards shows that an existing
    // file is replaced.
    ASSERT_TRUE(solid(10, 10, Qt::black).save(folder + "/cover.jpg"));
    const QByteArray before1 = digest(files[0]), before2 = digest(files[1]);
    const Album a = album();

    const ArtworkSaveResult result = save(a);
    EXPECT_EQ(result.outcome, ArtworkSaveResult::Outcome::written);
    EXPECT_EQ(QImage(folder + "/cover.jpg").size(), QSize(600, 400));
    EXPECT_EQ(digest(files[0]), before1);
    EXPECT_EQ(digest(files[1]), before2);
    // Both caches hold a reduced copy: 600x400 is halved to 300x200, while cover.jpg keeps the
    // full size.
    EXPECT_EQ(manager.memoryCache().object(cacheKey())->size(), QSize(300, 200));
    EXPECT_EQ(manager.loadFromDiskCache(cacheKey())->size(), QSize(300, 200));
    EXPECT_EQ(notices, QList<qint64>{a.id});
    // No temporary file may be left next to the tracks, hidden ones included.
    EXPECT_TRUE(QDir(folder).entryList({"*.velmora-*", ".*velmora*"}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(SaveAlbumArtworkTest, TwoFoldersEmbedOneNewFrontCoverFirstAndKeepTheOtherPictures) {
    const QList<Format> formats = {Format::Flac, Format::Mp3, Format::Alac, Format::Vorbis, Format::Opus};
    QStringList files;
    int n = 0;
    for (Format format : formats) {
        // Tracks 1, 3 and 5 go to "Disc 1", 2 and 4 to "Disc 2". With two folders there is no
        // single place for a cover.jpg, so the picture has to go into each file.
        files << addTrack(format, home.workDir() + (n % 2 ? "/Disc 2" : "/Disc 1"), n + 1);
        ++n;
    }
    const Album a = album();
    const ArtworkSaveResult result = save(a);
    EXPECT_EQ(result.outcome, ArtworkSaveResult::Outcome::written) << result.failedFiles.join(", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.workDir() + "/Disc 1/cover.jpg"));
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(AudioFixtures::formatName(formats[i]).toStdString());
        const auto file = AudioFile::open(files[i]);
        ASSERT_TRUE(file.ok());
        const QList<AttachedPicture> pictures = file.value()->pictures();
        ASSERT_FALSE(pictures.isEmpty());
        EXPECT_EQ(pictures.first().type, AttachedPicture::FrontCover);
        EXPECT_EQ(QImage::fromData(pictures.first().data).size(), QSize(600, 400));
        const auto count = [&](int type) {
            return std::count_if(pictures.begin(), pictures.end(), [type](const auto& p) { return p.type == type; });
        };
        // The old front cover must be replaced, not joined by a second one.
        EXPECT_EQ(count(AttachedPicture::FrontCover), 1);
        // The Alac file was given no back cover and its format stores no picture types, so only
        // the checks on the front cover apply to it.
        if (formats[i] != Format::Alac) {
            EXPECT_EQ(pictures.first().description, "Front Cover");
            EXPECT_EQ(count(AttachedPicture::BackCover), 1);
        }
        // The readers take the front cover, wherever the back cover stands.
        Track track;
        track.filePath = files[i];
        EXPECT_EQ(ArtworkManager::embeddedPicture(track)->size(), QSize(600, 400));
    }
    // Five files were written, but the album is announced once.
    EXPECT_EQ(notices, QList<qint64>{a.id});
}

TEST_F(SaveAlbumArtworkTest, AReadOnlyFolderFallsBackToEmbeddingAndNothingWrittenClaimsNothing) {
    const QString folder = home.workDir() + "/locked";
    const QStringList files = {addTrack(Format::Flac, folder, 1), addTrack(Format::Mp3, folder, 2)};
    const Album a = album();
    // Mode 0555 forbids creating files in the folder, which rules out cover.jpg. The tracks in it
    // can still be opened for writing, so embedding remains possible.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    ArtworkSaveResult result = save(a);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(result.outcome, ArtworkSaveResult::Outcome::written);
    EXPECT_FALSE(QFileInfo::exists(folder + "/cover.jpg"));
    for (const QString& path : files) {
        EXPECT_EQ(QImage::fromData(AudioFile::open(path).value()->pictures().first().data).size(), QSize(600, 400));
    }
    EXPECT_EQ(notices.size(), 1);

    // Folder and files read-only: nothing is written, so the caches and the observers hear nothing.
    manager.invalidateAlbumArtwork("Chosen", QString("Band"));
    // With the caches and this list both emptied, whatever is found in them below must come from
    // the second save.
    notices.clear();
    for (const QString& path : files) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    result = save(a);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(result.outcome, ArtworkSaveResult::Outcome::failed);
    EXPECT_EQ(result.failedFiles, files);
    EXPECT_FALSE(manager.memoryCache().object(cacheKey()).has_value());
    EXPECT_FALSE(manager.loadFromDiskCache(cacheKey()).has_value());
    EXPECT_TRUE(notices.isEmpty());

    // One file writable again: partly written, naming the other.
    ::chmod(QFile::encodeName(files[0]).constData(), 0644);
    // The folder has to be locked again, or the save would succeed with a cover.jpg and never come
    // to the file that is still read-only.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    result = save(a);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(result.outcome, ArtworkSaveResult::Outcome::partlyWritten);
    EXPECT_EQ(result.failedFiles, QStringList{files[1]});
    // A partial write counts as a change, so the observers are told, and only once.
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(SaveAlbumArtworkTest, ACueAlbumWritesItsAudioFileOnceNeverTheSubTrackPaths) {
    const QString folder = home.workDir() + "/cue";
    const QString whole = addTrack(Format::Flac, folder, 1);
    for (int i = 2; i <= 3; ++i) {
        AudioMetadata sub = *AudioMetadataReader::readMetadata(whole);
        // The suffix gives paths such as "01.flac#track02", which name no file on disk. Three
        // library rows now share one audio file.
        sub.filePath = whole + QString("#track%1").arg(i, 2, 10, QChar('0'));
        sub.title = QString("Part %1").arg(i);
        sub.trackNumber = i;
        ASSERT_GT(library.addTrack(sub), 0);
    }
    // Locking the folder forces the save to embed. In a writable one cover.jpg would be enough and
    // the sub-track paths would never matter.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const ArtworkSaveResult result = save(album());
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_EQ(result.outcome, ArtworkSaveResult::Outcome::written) << result.failedFiles.join(", ").toStdString();
    // An attempt to write to one of the suffixed paths would have put it in this list.
    EXPECT_TRUE(result.failedFiles.isEmpty());
    EXPECT_EQ(QImage::fromData(AudioFile::open(whole).value()->pictures().first().data).size(), QSize(600, 400));
}

TEST_F(SaveAlbumArtworkTest, AnAlbumWithoutTracksIsLeftAlone) {
    // No track belongs to this id, but title and artist are those cacheKey() uses, so a cache
    // entry made by mistake would be found below.
    Album nothing;
    nothing.id = 4242;
    nothing.title = "Chosen";
    nothing.artistName = "Band";
    EXPECT_EQ(save(nothing).outcome, ArtworkSaveResult::Outcome::failed);
    EXPECT_FALSE(manager.memoryCache().object(cacheKey()).has_value());
    EXPECT_TRUE(notices.isEmpty());
}

TEST(ArtworkPicturePreferenceTest, TheFrontCoverWinsOverAnEarlierPicture) {
    // The width is what identifies a picture afterwards, so pictures in the same case need
    // different widths.
    const auto picture = [](int type, QColor color, int w) {
        return AttachedPicture{type, "image/jpeg", {}, jpeg(solid(w, 10, color))};
    };
    struct Case {
        QList<AttachedPicture> pictures;
        int width; // of the picture chosen, 0 for none
    };
    // In turn: a front cover beats a picture listed before it; without a front cover the first
    // picture wins; a front cover that cannot be decoded is passed over for the next usable
    // picture; an empty list gives no picture, which counts as width 0.
    const QList<Case> cases = {
        {{picture(AttachedPicture::BackCover, Qt::blue, 20), picture(AttachedPicture::FrontCover, Qt::red, 30)}, 30},
        {{picture(AttachedPicture::BackCover, Qt::blue, 20), picture(AttachedPicture::Artist, Qt::red, 30)}, 20},
        {{AttachedPicture{AttachedPicture::FrontCover, {}, {}, "broken"}, picture(AttachedPicture::Other, Qt::red, 40)}, 40},
        {{}, 0},
    };
    for (const Case& c : cases) {
        const auto chosen = ArtworkManager::preferredPicture(c.pictures);
        EXPECT_EQ(chosen ? chosen->width() : 0, c.width);
    }
}
