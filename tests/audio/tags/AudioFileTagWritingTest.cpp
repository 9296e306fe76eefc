/*
 * Writes tags into small generated audio files and checks both what changed and what must not.
 * Each test makes its files in a temporary folder of its own, applies a set of changes through the
 * tag writer, then reads the result back from disk. Besides the program's own reader, ffprobe and
 * a Mutagen listing serve as independent readers, so a mistake shared by the program's writer and
 * reader still shows. The remaining tests cover the replacement of the file itself: refusals, an
 * injected failure, permission bits, symbolic links, a decoder with the file open, and copies left
 * in the folder.
 */
#include "audio/decoders/AudioDecoder.h"
#include "audio/tags/AudioFile.h"
#include "audio/tags/SafeFileReplacement.h"

#include "support/AudioFixtures.h"
#include "support/FixtureFiles.h"
#include "support/MutagenReadBack.h"
#include "support/SpawnedProgram.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using AudioFixtures::Format;

namespace {

// The track number carries a total, 3/12, so that the tests can see whether a write of the number
// alone keeps the 12.
const QMap<QString, QString> kOldTags = {
    {"TITLE", "Old Title"}, {"ARTIST", "Old Artist"}, {"ALBUMARTIST", "Old Album Artist"},
    {"ALBUM", "Old Album"}, {"TRACKNUMBER", "3/12"},  {"DISCNUMBER", "1/2"},
    {"DATE", "1999"},       {"GENRE", "Old Genre"},   {"COMPOSER", "Old Composer"}};

// Each value differs from the one in kOldTags, so a field that was not written shows up. The title
// has a letter outside ASCII to test the text encoding, and the track number comes without a
// total.
TagChanges everyFieldSet() {
    TagChanges c;
    c.title = QStringLiteral("Neue Überschrift");
    c.artist = QStringLiteral("New Artist");
    c.albumArtist = QStringLiteral("New Album Artist");
    c.album = QStringLiteral("New Album");
    c.trackNumber = 4;
    c.discNumber = 2;
    c.releaseDate = QStringLiteral("2004");
    c.genre = QStringLiteral("Jazz");
    c.composer = QStringLiteral("New Composer");
    return c;
}

// A cleared field is not the same as one left out of TagChanges: clearing removes the tag, while a
// field never assigned stays as it is in the file.
TagChanges everyFieldCleared() {
    TagChanges c;
    c.title = c.artist = c.albumArtist = c.album = c.releaseDate = c.genre = c.composer =
        FieldChange<QString>::clear();
    c.trackNumber = c.discNumber = FieldChange<std::int64_t>::clear();
    return c;
}

// ffprobe's tags of the container and its streams under one spelling per field, whatever the tag type
// calls them ("TRACKNUMBER", "track", "WM/TrackNumber", "Album Artist" ...).
QMap<QString, QString> probedTags(const QString& file) {
    QString out;
    const int code = AudioFixtures::run(
        "ffprobe", {"-v", "error", "-show_entries", "format_tags:stream_tags", "-of", "json", file}, &out);
    EXPECT_EQ(code, 0) << out.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(out.toUtf8()).object();
    // Both places are collected because formats differ in where their tags turn up: ffprobe lists
    // those of Ogg files under the stream, those of MP3 under the container.
    QList<QJsonObject> tagObjects{root["format"].toObject()["tags"].toObject()};
    for (const auto& stream : root["streams"].toArray())
        tagObjects << stream.toObject()["tags"].toObject();
    const QMap<QString, QString> aliases = {{"tracknumber", "track"}, {"discnumber", "disc"},
                                            {"partofset", "disc"},    {"year", "date"},
                                            {"albumtitle", "album"},  {"albumartist", "album_artist"}};
    QMap<QString, QString> tags;
    for (const QJsonObject& object : tagObjects) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            // "WM/TrackNumber" becomes "tracknumber" and then "track" through the aliases. "Album
            // Artist" and "album_artist" both become "albumartist" and end as "album_artist".
            QString key = it.key().toLower().remove("wm/").remove(' ').remove('_');
            key = aliases.value(key, key == "albumartist" ? "album_artist" : key);
            // An insert replaces an earlier value, so where the container and a stream hold the
            // same field, the stream's is returned.
            tags.insert(key, it.value().toString());
        }
    }
    return tags;
}

// Covers the whole file, tags and audio alike, so equal digests mean that a refused or failed
// write changed no byte.
QByteArray digest(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

class AudioFileTagWritingTest : public ::testing::Test {
protected:
    // The name is given without an extension; makeFile adds the format's own, so "song" as FLAC
    // becomes song.flac.
    QString tagged(Format format, const QString& name) {
        AudioFixtures::Spec spec = shortSpec(format);
        spec.tags = kOldTags;
        return makeFile(spec, dir_.path(), name);
    }
    // Every name in the folder: a write must leave no copy behind.
    QStringList entries() const {
        // Hidden names are listed too, since a working copy may well start with a dot.
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir_;
};

struct FormatCase {
    const char* name;
    Format format;
};

TEST_F(AudioFileTagWritingTest, SetsAndClearsEveryFieldInEveryTagType) {
    const FormatCase cases[] = {
        {"FLAC", Format::Flac},         {"MP3", Format::Mp3},   {"M4A", Format::Alac},
        {"Ogg Vorbis", Format::Vorbis}, {"Opus", Format::Opus}, {"WavPack", Format::WavPack},
        {"WMA", Format::Wma},           {"WAV", Format::Wav},   {"AIFF", Format::Aiff}};
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The format's number keeps the file names apart, which the count of entries at the end
        // relies on.
        const QString file = tagged(c.format, QString("f%1").arg(int(c.format)));
        ASSERT_FALSE(file.isEmpty());
        // Not every fixture need hold the total as written, so this is read before the first write
        // and decides what the track must look like afterwards.
        const bool heldTotal = probedTags(file).value("track").endsWith("/12");

        const auto set = AudioFile::writeTags(file, everyFieldSet());
        // writeTags returns an optional error, so an empty result means success.
        ASSERT_FALSE(set) << set->message.toStdString();
        // Opened anew after the write, so the values come from the file and not from the changes
        // passed in.
        const auto opened = AudioFile::open(file);
        ASSERT_TRUE(opened) << opened.errorMessage().toStdString();
        const AudioTags& tags = (*opened)->tags();
        EXPECT_EQ(tags.title, "Neue Überschrift");
        EXPECT_EQ(tags.artist, "New Artist");
        EXPECT_EQ(tags.albumArtist, "New Album Artist");
        EXPECT_EQ(tags.album, "New Album");
        EXPECT_EQ(tags.trackNumber, 4);
        EXPECT_EQ(tags.discNumber, 2);
        EXPECT_EQ(tags.releaseDate, "2004");
        EXPECT_EQ(tags.genre, "Jazz");
        EXPECT_EQ(tags.composer, "New Composer");
        EXPECT_GT((*opened)->properties().duration, 0.05);

        const QMap<QString, QString> probed = probedTags(file);
        EXPECT_EQ(probed.value("title"), "Neue Überschrift");
        EXPECT_EQ(probed.value("artist"), "New Artist");
        EXPECT_EQ(probed.value("album"), "New Album");
        EXPECT_EQ(probed.value("genre"), "Jazz");
        // Only the beginning is compared, which leaves room for a tag type that gives a fuller
        // date than the year.
        EXPECT_TRUE(probed.value("date").startsWith("2004")) << probed.value("date").toStdString();
        // The change names only the number 4: a stored 3/12 must become 4/12, and a file without a
        // total gets a plain 4.
        EXPECT_EQ(probed.value("track"), heldTotal ? "4/12" : "4");

        // Runs on the file just written, so it must remove the new values and not only those the
        // fixture was made with.
        const auto cleared = AudioFile::writeTags(file, everyFieldCleared());
        ASSERT_FALSE(cleared) << cleared->message.toStdString();
        const auto reopened = AudioFile::open(file);
        ASSERT_TRUE(reopened);
        const AudioTags& none = (*reopened)->tags();
        EXPECT_FALSE(none.title || none.artist || none.albumArtist || none.album || none.trackNumber ||
                     none.discNumber || none.releaseDate || none.genre || none.composer)
            << probedTags(file).keys().join(",").toStdString();
        // Finds tags the program's own reader would miss, such as one left behind under a second
        // name.
        const QMap<QString, QString> probedNone = probedTags(file);
        for (const char* key :
             {"title", "artist", "album_artist", "album", "track", "disc", "date", "genre", "composer"})
            EXPECT_FALSE(probedNone.contains(key)) << key;
    }
    // One file per format after two writes to each: anything more is a leftover copy.
    EXPECT_EQ(entries().size(), int(std::size(cases)));
}

TEST_F(AudioFileTagWritingTest, AnEditLeavesTheOtherFieldsAsTheyWere) {
    const QString file = tagged(Format::Mp3, "one");
    // Only the genre is assigned; the other fields stay unset, which asks the writer to leave them
    // alone.
    TagChanges genreOnly;
    genreOnly.genre = QStringLiteral("Ambient");
    ASSERT_FALSE(AudioFile::writeTags(file, genreOnly));
    const AudioTags tags = (*AudioFile::open(file))->tags();
    EXPECT_EQ(tags.genre, "Ambient");
    EXPECT_EQ(tags.title, "Old Title");
    EXPECT_EQ(tags.albumArtist, "Old Album Artist");
    EXPECT_EQ(tags.composer, "Old Composer");
    EXPECT_EQ(probedTags(file).value("track"), "3/12");
}

// Fields the editor does not know, as other programs leave them: a save of the genre keeps every one,
// as an independent reader sees the file.
TEST_F(AudioFileTagWritingTest, AGenreSaveKeepsEveryFieldItDidNotChange) {
    // Not WavPack: its encoder names APE items as Vorbis comments ("TRACKNUMBER"), and TagLib's save
    // keeps their values under the APE names ("TRACK"), which every reader takes alike.
    const FormatCase cases[] = {
        {"FLAC", Format::Flac},         {"MP3", Format::Mp3},   {"M4A", Format::Alac},
        {"Ogg Vorbis", Format::Vorbis}, {"Opus", Format::Opus}, {"WMA", Format::Wma},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFixtures::Spec spec = shortSpec(c.format);
        spec.tags = kOldTags;
        // These three have no counterpart among the fields that everyFieldSet assigns, so they
        // survive only if the writer carries over what it does not handle.
        spec.tags.insert("REPLAYGAIN_TRACK_GAIN", "-6.50 dB");
        spec.tags.insert("MOOD", "Calm");
        spec.tags.insert("COMMENT", "Ripped twice");
        const QString file = makeFile(spec, dir_.path(), QString("keep%1").arg(int(c.format)));
        ASSERT_FALSE(file.isEmpty());
        // Has to be taken before the write, which replaces the tags it is compared with.
        const QStringList before = MutagenReadBack::lines(file);
        TagChanges genre;
        genre.genre = QStringLiteral("Ambient");
        const auto failed = AudioFile::writeTags(file, genre);
        ASSERT_FALSE(failed) << failed->message.toStdString();
        const QStringList after = MutagenReadBack::lines(file);
        EXPECT_EQ(MutagenReadBack::changedBesidesGenre(before, after).toStdString(), "");
        // Without this check a write that did nothing would pass the comparison above.
        EXPECT_FALSE(after.filter("Ambient").isEmpty()) << after.join('\n').toStdString();
        // Decodes the whole file and discards the sound. At this log level ffmpeg prints errors
        // only, so any output means damaged audio.
        const SpawnedProgram decoded =
            spawnProgram("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"}, true, 60000);
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.output, "") << "the audio decodes as before";
    }
}

TEST_F(AudioFileTagWritingTest, FormatsWithoutATagWriterGiveTheTypedError) {
    const auto module = AudioFixtures::makeTrackerModule(dir_.path(), "song");
    ASSERT_TRUE(module);
    const QByteArray before = digest(*module);
    const auto failed = AudioFile::writeTags(*module, everyFieldSet());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, TagWriteError::Kind::unsupportedFormat);
    EXPECT_EQ(failed->message, "Tags cannot be written to this format");
    EXPECT_EQ(digest(*module), before);
}

TEST_F(AudioFileTagWritingTest, AFailureAfterTheCopyWasWrittenLeavesTheOriginalAndNoCopy) {
    const QString file = tagged(Format::Flac, "song");
    const QByteArray before = digest(file);
    QString copySeen;
    // The callback edits the copy and then reports an error, which must make replace drop the copy
    // and pass that error on.
    const auto failed =
        SafeFileReplacement::replace(file, [&](const QString& copy) -> std::optional<TagWriteError> {
            copySeen = copy;
            // A copy beside the original is on the same file system, which a rename over it
            // requires.
            EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(file).absolutePath());
            // The edit succeeds, so the failure comes as late as the callback can make it, with a
            // complete new file at hand. This inner write must also clean up after itself for the
            // folder check below to hold.
            EXPECT_FALSE(AudioFile::writeTags(copy, everyFieldSet())) << "the copy itself takes the edit";
            return TagWriteError{TagWriteError::Kind::writeFailed, "injected"};
        });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "injected");
    // Shows that the callback ran, and that the error did not come from an earlier step.
    EXPECT_FALSE(copySeen.isEmpty());
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(entries(), QStringList{"song.flac"});
}

TEST_F(AudioFileTagWritingTest, TheFileKeepsItsPermissionBits) {
    const QString file = tagged(Format::Vorbis, "song");
    // 0640 is not what a new file gets under the common umask of 022, which is 0644, so a
    // replacement that did not take over the mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    ASSERT_FALSE(AudioFile::writeTags(file, everyFieldSet()));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // The mask drops the file type from st_mode and keeps the permission bits along with
    // set-user-ID, set-group-ID and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ((*AudioFile::open(file))->tags().genre, "Jazz");
}

TEST_F(AudioFileTagWritingTest, AReadOnlyFileInAWritableFolderIsRefusedAndUnchanged) {
    const QString file = tagged(Format::Flac, "song");
    // Replacing a file by rename needs write permission on the folder only, so the refusal has to
    // come from looking at the file's own mode.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    const QByteArray before = digest(file);
    const auto failed = AudioFile::writeTags(file, everyFieldSet());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, TagWriteError::Kind::notWritable);
    EXPECT_EQ(digest(file), before);
    EXPECT_EQ(entries(), QStringList{"song.flac"});
}

TEST_F(AudioFileTagWritingTest, ASymbolicLinkIsWrittenThroughToItsTarget) {
    // The target gets a folder of its own, apart from the link, so the listing at the end shows
    // whether a copy was left beside it.
    ASSERT_TRUE(QDir(dir_.path()).mkdir("real"));
    const QString target = makeFile(
        [] {
            AudioFixtures::Spec spec = shortSpec(Format::Flac);
            spec.tags = kOldTags;
            return spec;
        }(),
        dir_.path() + "/real", "song");
    const QString link = dir_.path() + "/link.flac";
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_FALSE(AudioFile::writeTags(link, everyFieldSet()));
    // A rename onto the link's own path would have put a regular file in its place and left the
    // target with its old tags.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    EXPECT_EQ((*AudioFile::open(target))->tags().title, "Neue Überschrift");
    EXPECT_EQ(QDir(dir_.path() + "/real").entryList(QDir::Files | QDir::Hidden), QStringList{"song.flac"});
}

TEST_F(AudioFileTagWritingTest, ADecoderPlayingTheFileKeepsReadingTheFileItOpened) {
    AudioFixtures::Spec spec = shortSpec(Format::Flac);
    // At 4096 frames a read this takes eleven reads, so most of the file is still unread when the
    // tags are written.
    spec.frames = 44100;
    spec.tags = kOldTags;
    const QString file = makeFile(spec, dir_.path(), "playing");
    auto decoder = AudioDecoder::open(file);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    std::vector<float> block(4096 * 2);
    // A failed read is reported and then counts as 0 frames, which also ends the loop below.
    auto read = [&] {
        const Result<std::int64_t> got = decoder.value()->read(block.data(), 4096);
        EXPECT_TRUE(got) << got.errorMessage().toStdString();
        return got.ok() ? *got : 0;
    };
    std::int64_t total = read();
    ASSERT_GT(total, 0);
    // The decoder is in the middle of the file here. Were the bytes rewritten in place, its
    // position could point at shifted data.
    ASSERT_FALSE(AudioFile::writeTags(file, everyFieldSet()));
    for (std::int64_t got; (got = read()) > 0;)
        total += got;
    // Every frame arrives once: the decoder reached the end of the file it had opened, with
    // nothing lost or repeated across the write.
    EXPECT_EQ(total, 44100);
}

} // namespace
