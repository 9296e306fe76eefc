/*
 * Runs a table of corpus files through AudioFile::open and AudioFile::writeTags, each on its own
 * copy in a temporary directory. Where a row lists tags they are compared first; then a genre is
 * written and the outcome is held against the row's `writable` flag. A refusal is checked by
 * digest, a save by mutagen's listing before and after and by ffmpeg's exit code. The listing and
 * the digest must be taken before the write, because it changes the copy under the same path.
 */
#include "audio/tags/LenientTagReader.h"

#include "audio/tags/AudioFile.h"
#include "support/CorpusFiles.h"
#include "support/MutagenReadBack.h"
#include "support/SpawnedProgram.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Real files other programs wrote, some with tags TagLib reads only in part. Each is read as an
// independent reader (mutagen) reads it, and a Genre save either changes the genre and nothing else
// that reader sees, or is refused and leaves the file byte for byte as it was.
namespace {

// An unreadable file gives an empty array instead of a test failure.
QByteArray digest(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

struct Expected {
    // An empty string here matches a missing tag as well as an empty one, since the test compares
    // with value_or(""). The track number is compared as an optional, so there unset and 0 differ.
    QString title, artist, album, genre, date;
    std::optional<std::int64_t> track;
};

struct CorpusCase {
    const char* file;
    std::optional<Expected> tags; // as mutagen-inspect reads them; unset: not compared
    bool writable;                // a Genre save goes through; otherwise it is refused
};

// Reading and writing are judged apart: bad-POPM-frame.mp3 must give all its tags and still refuse
// the save, while infloop.m4a must do both.
const CorpusCase kCases[] = {
    {"mutagen/bad-POPM-frame.mp3", Expected{"Emit and exude", "she", "emit and exude", "Other", "2004", 4},
     false},
    {"mutagen/52-too-short-block-size.flac",
     Expected{"Mother's Daughter", "Tunng", "Mother's Daughter and Other Songs", "Folk-Rock", "2004", 1},
     false},
    {"taglib/infloop.m4a",
     Expected{"Udo", "POCKET BISCUITS", "Complete Singles Collection Vol.1", "", "2004", 6}, true},
    {"taglib/garbage.mp3", std::nullopt, false},
    {"mutagen/id3v1v2-combined.mp3", std::nullopt, true},
    {"mutagen/audacious-trailing-id32-apev2.mp3", std::nullopt, true},
    {"mutagen/has-tags.m4a", std::nullopt, true},
    {"mutagen/covr-with-name.m4a", std::nullopt, true},
    {"mutagen/silence-3.wma", std::nullopt, true},
    {"taglib/lossless.wma", std::nullopt, true},
    {"taglib/rare_frames.mp3", std::nullopt, true},
    {"taglib/mac-399-tagged.ape", std::nullopt, true},
    {"taglib/multiplex.ogg", std::nullopt, false}, // two streams in one: TagLib cannot write it
    {"taglib/zero-size-chunk.wav", std::nullopt, false},
};

TEST(LenientTagReaderTest, CorpusFilesAreReadAsAForgivingReaderDoesAndKeepWhatASaveDidNotChange) {
    VELMORA_REQUIRE_CORPUS();
    QTemporaryDir dir;
    for (const CorpusCase& c : kCases) {
        SCOPED_TRACE(c.file);
        const QString source = CorpusFiles::path(c.file);
        // All copies share one directory under their base names, and QFile::copy does not
        // overwrite, so two rows with the same file name in different folders would fail here.
        const QString copy = dir.filePath(QFileInfo(source).fileName());
        ASSERT_TRUE(QFile::copy(source, copy));
        // QFile::copy carries the permissions over. From a read-only corpus the save would be
        // refused for the file mode and not for its tags.
        ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner));
        // Whether the file opens is asserted only for rows that list tags; the other rows go
        // straight on to the save.
        const auto opened = AudioFile::open(copy);
        if (c.tags) {
            ASSERT_TRUE(opened) << opened.errorMessage().toStdString();
            const AudioTags& tags = (*opened)->tags();
            EXPECT_EQ(tags.title.value_or(""), c.tags->title);
            EXPECT_EQ(tags.artist.value_or(""), c.tags->artist);
            EXPECT_EQ(tags.album.value_or(""), c.tags->album);
            EXPECT_EQ(tags.genre.value_or(""), c.tags->genre);
            EXPECT_EQ(tags.releaseDate.value_or(""), c.tags->date);
            EXPECT_EQ(tags.trackNumber, c.tags->track);
        }
        const QStringList before = MutagenReadBack::lines(copy);
        // The state a refused save has to leave behind, taken just before the attempt.
        const QByteArray bytes = digest(copy);
        TagChanges genre;
        genre.genre = QString("Velmora Test Genre");
        const auto failed = AudioFile::writeTags(copy, genre);
        if (!c.writable) {
            ASSERT_TRUE(failed);
            EXPECT_EQ(digest(copy), bytes) << "a refused write leaves the file as it was";
            continue;
        }
        ASSERT_FALSE(failed) << failed->message.toStdString();
        const QStringList after = MutagenReadBack::lines(copy);
        // Compared as text with "" so that a failure prints the lines that changed.
        EXPECT_EQ(MutagenReadBack::changedBesidesGenre(before, after).toStdString(), "");
        const SpawnedProgram decoded =
            spawnProgram("ffmpeg", {"-v", "error", "-i", copy, "-f", "null", "-"}, true, 60000);
        // The source is decoded too, because a corpus file may make ffmpeg fail on its own: the
        // save must not change the exit code, whatever it is.
        const SpawnedProgram decodedBefore =
            spawnProgram("ffmpeg", {"-v", "error", "-i", source, "-f", "null", "-"}, true, 60000);
        EXPECT_EQ(decoded.exitCode, decodedBefore.exitCode) << "the audio decodes as it did";
        // The comparison above leaves the genre out, so a save that wrote nothing would pass it.
        // This line proves that the new genre arrived.
        EXPECT_TRUE(after.filter("Velmora Test Genre").size() >= 1) << after.join("\n").toStdString();
    }
}

} // namespace
