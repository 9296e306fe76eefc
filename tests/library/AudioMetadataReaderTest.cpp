/*
 * Checks the metadata reader against files that the tests make for themselves in temporary
 * directories: encoded audio, edited copies and plain junk. Most tests follow one path: make a
 * file, pass its path to readMetadata, then compare the optional it returns with the tags written,
 * the encoding asked for and what QFileInfo says of the file. An empty optional is the reader's
 * answer for a file that should not be imported, so the tests of bad input look for that alone.
 * The last tests cover the name-based side, the year parser and the extension list, and then tie
 * the list to what can really be read.
 */
#include "library/AudioMetadataReader.h"

#include "audio/tags/AudioFileSniffer.h"
#include "library/FolderWalker.h"
#include "support/AudioFixtures.h"
#include "support/CorpusFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/FixtureFiles.h"

#include <gtest/gtest.h>

#include <random>

using AudioFixtures::Format;

namespace {

// The QFile closes when the function returns, which flushes the bytes, so a caller can hand the
// path straight to the reader. A failed open is recorded as a test failure, but the path is still
// returned and the test goes on.
QString writeBytes(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// One row of the parameter table below, filled by position, so the order of the fields matters.
struct TaggedCase {
    Format format;
    const char* name;
    int bitDepth;     // expected bitDepth, 0 for none
    bool fullTagSet;  // the tagger writes album artist, composer and disc number (RIFF INFO has none)
    double tolerance; // of the duration: lossy encoders' delay and padding count in the container's length
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TaggedCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TaggedCase& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest builds a new fixture for each parameter, so every format gets an empty directory,
// deleted with its files when the case ends.
class TaggedFormats : public ::testing::TestWithParam<TaggedCase> {
protected:
    QTemporaryDir dir_;
};

// Tags written by each format's own tagger come back through the reader, Unicode included.
TEST_P(TaggedFormats, ReadsTagsAndProperties) {
    const TaggedCase& c = GetParam();
    AudioFixtures::Spec spec = shortSpec(c.format);
    spec.tags = {{"TITLE", "Grüße – 東京"},     {"ARTIST", "Sigur Rós"}, {"ALBUM", "Ágætis byrjun"},
                 {"ALBUMARTIST", "Ensemble ÿ"}, {"DATE", "2004-03-17"},  {"TRACKNUMBER", "3"},
                 {"GENRE", "Post-rock"},        {"COMPOSER", "Jón Þór"}};
    // Album artist and composer are written for every format and merely left unchecked where
    // fullTagSet is false; the disc number is not even written there.
    if (c.fullTagSet)
        spec.tags["DISCNUMBER"] = "2";
    const QString path = makeFile(spec, dir_.path(), "tagged");
    const auto metadata = AudioMetadataReader::readMetadata(path);
    ASSERT_TRUE(metadata.has_value()) << c.name;

    EXPECT_EQ(metadata->title, QString("Grüße – 東京"));
    EXPECT_EQ(metadata->artist, QString("Sigur Rós"));
    EXPECT_EQ(metadata->album, QString("Ágætis byrjun"));
    EXPECT_EQ(metadata->genre, QString("Post-rock"));
    // The tag holds a full date, 2004-03-17, of which only the year is kept.
    EXPECT_EQ(metadata->year, 2004);
    EXPECT_EQ(metadata->trackNumber, 3);
    if (c.fullTagSet) {
        EXPECT_EQ(metadata->albumArtist, QString("Ensemble ÿ"));
        EXPECT_EQ(metadata->composer, QString("Jón Þór"));
        EXPECT_EQ(metadata->discNumber, 2);
    }

    EXPECT_EQ(metadata->filePath, path);
    EXPECT_EQ(metadata->fileSize, QFileInfo(path).size());
    EXPECT_EQ(metadata->dateModified, QFileInfo(path).lastModified());
    // The clip lasts 0.1 s. A lossy format may report 0.04 to 0.16 s, while a lossless one must be
    // within a millisecond, about 44 frames at 44.1 kHz.
    EXPECT_NEAR(metadata->duration, 0.1, c.tolerance);
    EXPECT_EQ(metadata->formatName, QFileInfo(path).suffix().toUpper());
    EXPECT_EQ(metadata->channelCount, 2);
    // Opus runs at 48 kHz whatever the rate of its source; the other formats keep the 44.1 kHz of
    // the clip.
    EXPECT_EQ(metadata->sampleRate, c.format == Format::Opus ? 48000 : 44100);
    ASSERT_TRUE(metadata->bitrate.has_value());
    EXPECT_GT(*metadata->bitrate, 0);
    // Where the table says 0 the reader must leave the depth empty; a stored 0 would fail here.
    if (c.bitDepth) {
        EXPECT_EQ(metadata->bitDepth, c.bitDepth);
    } else {
        EXPECT_FALSE(metadata->bitDepth.has_value());
    }
    EXPECT_FALSE(metadata->startTime.has_value());
    EXPECT_FALSE(metadata->endTime.has_value());
}

// The last argument names each case after its format, as in
// AudioMetadataReader/TaggedFormats.ReadsTagsAndProperties/Flac. GoogleTest needs these names to
// be unique and made of letters and digits, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(AudioMetadataReader, TaggedFormats,
                         ::testing::Values(TaggedCase{Format::Flac, "Flac", 16, true, 0.001},
                                           TaggedCase{Format::OggFlac, "OggFlac", 16, true, 0.001},
                                           TaggedCase{Format::Mp3, "Mp3", 0, true, 0.06},
                                           TaggedCase{Format::Vorbis, "Vorbis", 0, true, 0.06},
                                           TaggedCase{Format::Opus, "Opus", 0, true, 0.06},
                                           TaggedCase{Format::WavPack, "WavPack", 16, true, 0.001},
                                           TaggedCase{Format::Musepack, "Musepack", 0, true, 0.06},
                                           TaggedCase{Format::Tta, "Tta", 16, true, 0.001},
                                           TaggedCase{Format::Alac, "Alac", 16, true, 0.001},
                                           TaggedCase{Format::Aac, "Aac", 0, true, 0.06},
                                           TaggedCase{Format::Wma, "Wma", 0, true, 0.06},
                                           TaggedCase{Format::Wav, "Wav", 16, false, 0.001},
                                           TaggedCase{Format::Aiff, "Aiff", 16, true, 0.001}),
                         [](const auto& info) { return std::string(info.param.name); });

class AudioMetadataReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
};

TEST_F(AudioMetadataReaderTest, MissingOrEmptyTitleBecomesTheFileName) {
    AudioFixtures::Spec spec = shortSpec(Format::Flac);
    const QString untitled = makeFile(spec, dir_.path(), "01 Intro");
    spec.tags = {{"TITLE", ""}};
    // The dot in the name shows that only the last suffix is cut off: "02 Empty.Title" must come
    // back whole, not as "02 Empty".
    const QString empty = makeFile(spec, dir_.path(), "02 Empty.Title");
    spec.tags = {{"TITLE", "   "}};
    const QString blanks = makeFile(spec, dir_.path(), "03 Blanks");

    EXPECT_EQ(AudioMetadataReader::readMetadata(untitled)->title, QString("01 Intro"));
    const auto emptyTags = AudioMetadataReader::readMetadata(empty);
    ASSERT_TRUE(emptyTags.has_value());
    EXPECT_EQ(emptyTags->title, QString("02 Empty.Title"));
    // A tag that was never written stays empty in the result; only the title has a fallback.
    EXPECT_FALSE(emptyTags->album.has_value());
    // Blanks count as a title: the three spaces come back untrimmed and the file name is not used.
    EXPECT_EQ(AudioMetadataReader::readMetadata(blanks)->title, QString("   "));
}

// A scan hands the reader the size and time its folder listing found; the row must carry exactly what a
// look-up of the file gives, to the millisecond, or the next scan would read the file again.
TEST_F(AudioMetadataReaderTest, TheListedSizeAndTimeGiveWhatALookUpGives) {
    const QString path = makeFile(shortSpec(Format::Flac), dir_.path(), "Listed");
    // A time with milliseconds that a double in seconds does not hold exactly.
    QFile file(path);
    // setFileTime needs an open file. ReadWrite keeps the audio, where WriteOnly alone would
    // truncate it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC),
                                 QFileDevice::FileModificationTime));
    file.close();
    const auto listed = FolderWalker::fileStamp(path);
    ASSERT_TRUE(listed.has_value());

    const auto looked = AudioMetadataReader::readMetadata(path);
    const auto given = AudioMetadataReader::readMetadata(path, listed->size, listed->modified);
    ASSERT_TRUE(looked && given);
    EXPECT_EQ(given->dateModified, looked->dateModified);
    // Checked against the number itself too, since two results rounded in the same way would still
    // equal each other.
    EXPECT_EQ(given->dateModified.toMSecsSinceEpoch(), 1'700'000'000'123);
    EXPECT_EQ(given->fileSize, looked->fileSize);
    EXPECT_EQ(given->title, looked->title);
    // A negative size gives no result, even though the file is there and was read a moment ago.
    EXPECT_FALSE(AudioMetadataReader::readMetadata(path, -1, listed->modified)) << "no size listed";
}

TEST_F(AudioMetadataReaderTest, FormatNameIsTheUpperCasedExtension) {
    const QString flac = makeFile(shortSpec(Format::Flac), dir_.path(), "Song");
    const QString upper = dir_.path() + "/Song.FLAC";
    const QString none = dir_.path() + "/Song";
    ASSERT_TRUE(QFile::copy(flac, upper));
    ASSERT_TRUE(QFile::copy(flac, none));
    EXPECT_EQ(AudioMetadataReader::readMetadata(upper)->formatName, QString("FLAC"));
    // The content tells the container; the extension only names it.
    const auto bare = AudioMetadataReader::readMetadata(none);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->formatName, QString(""));
    EXPECT_EQ(bare->title, QString("Song"));
}

// The two results come from different places: the format name follows the new extension, while the
// missing bit depth shows that the content was read as MP3, since a real FLAC clip gives 16.
TEST_F(AudioMetadataReaderTest, MislabelledFileIsReadByItsContent) {
    const QString mp3 = makeFile(shortSpec(Format::Mp3), dir_.path(), "really-mp3");
    const QString named = dir_.path() + "/really-mp3.flac";
    ASSERT_TRUE(QFile::rename(mp3, named));
    const auto metadata = AudioMetadataReader::readMetadata(named);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->formatName, QString("FLAC"));
    EXPECT_FALSE(metadata->bitDepth.has_value());
}

TEST_F(AudioMetadataReaderTest, UnreadableFilesGiveNothing) {
    // A correct signature with only four zero bytes after it, so recognising the start of a file
    // is not enough to accept it.
    const QByteArray flacHeaderOnly = QByteArray("fLaC") + QByteArray(4, '\0');
    // From the top: no file, a directory, no bytes, text under an audio name, a signature without
    // a stream, and one byte value repeated 5000 times.
    const QStringList paths = {
        dir_.path() + "/missing.flac",
        dir_.path(),
        writeBytes(dir_.path(), "empty.mp3", {}),
        writeBytes(dir_.path(), "text.flac", "this is not audio at all, only words\n"),
        writeBytes(dir_.path(), "header.flac", flacHeaderOnly),
        writeBytes(dir_.path(), "noise.ogg", QByteArray(5000, '\x5a')),
    };
    for (const QString& path : paths) {
        EXPECT_FALSE(AudioMetadataReader::readMetadata(path).has_value()) << path.toStdString();
    }
}

// Random bytes show no format's signature, so only the extension names a container; a reader that
// trusts a header without a magic number would store them with whatever length the noise spells.
TEST_F(AudioMetadataReaderTest, RandomBytesUnderAnyAudioExtensionAreNotImported) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(79586);
    QByteArray noise(64 * 1024, '\0');
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }
    // Runs over the reader's own list, so an extension added there is tested here without a change
    // to this code.
    for (const QString& extension : AudioMetadataReader::supportedExtensions()) {
        const QString path = writeBytes(dir_.path(), "noise." + extension, noise);
        const auto metadata = AudioMetadataReader::readMetadata(path);
        EXPECT_FALSE(metadata.has_value())
            << extension.toStdString() << ": stored as " << (metadata ? metadata->duration : 0) << " s";
    }
}

// A well-formed WAV whose data chunk holds no frames: the file opens, its duration is 0.
TEST_F(AudioMetadataReaderTest, ZeroLengthAudioGivesNothing) {
    const QString wav = makeFile(shortSpec(Format::Wav), dir_.path(), "full");
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // 44 bytes are the whole header of a plain PCM WAV: 12 for RIFF, 24 for the format chunk and 8
    // for the head of the data chunk. The check on the next line proves this layout, on which the
    // offsets 4 and 40 below depend.
    QByteArray bytes = file.read(44);
    ASSERT_EQ(bytes.mid(36, 4), QByteArray("data"));
    // Writes the low byte first, as RIFF stores its numbers: 36 becomes the bytes 36, 0, 0, 0.
    const auto putLE32 = [&](int offset, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36. The data size at offset
    // 40 then becomes 0, so both sizes agree with the shortened file.
    putLE32(4, 36);
    putLE32(40, 0);
    const QString path = writeBytes(dir_.path(), "silent.wav", bytes);
    EXPECT_FALSE(AudioMetadataReader::readMetadata(path).has_value());
}

TEST_F(AudioMetadataReaderTest, ReadsContainersTagLibCannotThroughFfmpeg) {
    const QString wav = makeFile(shortSpec(Format::Wav), dir_.path(), "source");
    const struct {
        const char* name;
        QStringList codec;
    } cases[] = {{"song.caf", {"-c:a", "pcm_s16le"}}, {"song.aac", {"-c:a", "aac", "-f", "adts"}}};
    for (const auto& c : cases) {
        const QString out = dir_.path() + "/" + c.name;
        QString log;
        // The WAV is converted with a title added. A result other than 0 ends the test and prints
        // the log, which "-v error" keeps to the errors.
        ASSERT_EQ(AudioFixtures::run("ffmpeg",
                                     QStringList{"-v", "error", "-y", "-i", wav} + c.codec +
                                         QStringList{"-metadata", "title=Über", out},
                                     &log),
                  0)
            << log.toStdString();
        const auto metadata = AudioMetadataReader::readMetadata(out);
        ASSERT_TRUE(metadata.has_value()) << c.name;
        // The wide tolerance leaves room for the padding of the AAC encoder; the PCM in the CAF
        // file needs none.
        EXPECT_NEAR(metadata->duration, 0.1, 0.05) << c.name;
        EXPECT_EQ(metadata->sampleRate, 44100) << c.name;
        EXPECT_EQ(metadata->channelCount, 2) << c.name;
        EXPECT_EQ(metadata->formatName, QFileInfo(out).suffix().toUpper());
        // Read before the file is handed to FFmpeg, from the same open.
        EXPECT_EQ(metadata->fileSize, QFileInfo(out).size()) << c.name;
        EXPECT_EQ(metadata->dateModified, QFileInfo(out).lastModified()) << c.name;
    }
    // Title, depth and bitrate are checked for the CAF file only; the AAC case is held to the
    // properties in the loop.
    EXPECT_EQ(AudioMetadataReader::readMetadata(dir_.path() + "/song.caf")->title, QString("Über"));
    EXPECT_EQ(AudioMetadataReader::readMetadata(dir_.path() + "/song.caf")->bitDepth, 16);
    // 16-bit stereo PCM at 44.1 kHz runs at 1411.2 kbit/s, truncated toward zero.
    EXPECT_EQ(AudioMetadataReader::readMetadata(dir_.path() + "/song.caf")->bitrate, 1411);
}

TEST(AudioMetadataReaderYear, ParsesDatesAndLeadingYears) {
    // Where no date pattern fits, the first four characters must form a whole number, sign
    // allowed: "1975 (remaster)" gives 1975 and "+199" gives 199, but "c. 1970" offers "c. 1" and
    // gives nothing.
    const struct {
        const char* text;
        std::optional<std::int64_t> year;
    } cases[] = {
        {"2004-03-17", 2004},
        {"2004-03", 2004},
        {"2004", 2004},
        {"1987", 1987},
        {"1999-07", 1999},
        {"2004/03/17", 2004},           // no pattern: the first four characters
        {"2001-05-12T08:00:00Z", 2001}, // no pattern: the first four characters
        {"1975 (remaster)", 1975},
        {"c. 1970", std::nullopt},
        {"04", 4}, // "yyyy" alone reads it
        {"1", 1},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"2004-13-01", 2004}, // no valid date, yet the first four characters are a year
        {"+199", 199},
        {"-500", -500},
        {"12a4", std::nullopt},
        {"٢٠٠٤", std::nullopt}, // digits only in ASCII
    };
    for (const auto& c : cases) {
        // Compares optionals, so a text without a year must give an empty result, not 0.
        EXPECT_EQ(AudioMetadataReader::parseYear(QString::fromUtf8(c.text)), c.year) << c.text;
    }
}

TEST(AudioMetadataReaderExtensions, HoldWhatTheDecodersPlayAndMatchWithoutCase) {
    const QSet<QString> common = {"mp3",  "m4a", "aac", "flac", "alac", "wav", "aiff", "aif", "ogg",
                                  "opus", "wma", "ape", "dsf",  "dff",  "wv",  "mpc",  "caf"};
    const QSet<QString> others = {"oga", "spx", "tta", "tak", "mod", "s3m", "it", "xm"};
    // Asks whether the list holds the whole set, so it may hold more extensions than are named
    // here.
    EXPECT_TRUE(AudioMetadataReader::supportedExtensions().contains(common));
    EXPECT_TRUE(AudioMetadataReader::supportedExtensions().contains(others));
    for (const QString& extension : AudioMetadataReader::supportedExtensions()) {
        // The path is made up, as only its extension matters. Each listed extension must lead to a
        // known container.
        EXPECT_NE(AudioFileSniffer::fromExtension("/m/a." + extension), AudioContainer::Unknown)
            << extension.toStdString() << ": listed, but its tags have no reader";
    }
    // Only the last suffix of the file name counts, in either case: "Song.flac.bak" is a .bak
    // file, the dot in "/m.flac/notes" belongs to the directory, and ".flac" is a name with
    // nothing before its extension.
    const struct {
        const char* path;
        bool supported;
    } cases[] = {{"/m/Track.FLAC", true}, {"/m/a.aif", true},          {"/m/a.aiff", true},
                 {"/m/a.alac", true},     {"/m/Tune.XM", true},        {"/m/cover.jpg", false},
                 {"/m/README", false},    {"/m/Song.flac.bak", false}, {"/m.flac/notes", false},
                 {"/m/.flac", false},     {"/m/notes.txt", false},     {"/m/album.cue", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(AudioMetadataReader::isSupportedFile(c.path), c.supported) << c.path;
    }
}

// A file that plays when opened is also one a scan lists: named as audio, and read with its length.
TEST_F(AudioMetadataReaderTest, FilesOfEveryPlayedFormatAreImportedWithTheirLength) {
    struct Case {
        QString path;
        double seconds;
    };
    QList<Case> cases;
    for (const Format format : {Format::Speex, Format::OggFlac, Format::Tta}) {
        AudioFixtures::Spec spec = shortSpec(format);
        // 44100 frames at 44.1 kHz make the one second expected below. The files share a base
        // name, so each format here needs an extension of its own or a later file would replace an
        // earlier one.
        spec.frames = 44100;
        cases.append({makeFile(spec, dir_.path(), "one-second"), 1.0});
    }
    const auto module = AudioFixtures::makeTrackerModule(dir_.path(), "tune");
    ASSERT_TRUE(module.has_value());
    cases.append({*module, 1.92});
    // The TAK sample comes from an optional corpus; without it the test still runs on the files
    // made above.
    if (CorpusFiles::available()) {
        cases.append({CorpusFiles::path("mutagen/has-tags.tak"), 0.083});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(AudioMetadataReader::isSupportedFile(c.path));
        const auto metadata = AudioMetadataReader::readMetadata(c.path);
        // A failure here ends the whole test, not just this round, so the files after it go
        // unchecked; the trace above names the file.
        ASSERT_TRUE(metadata.has_value());
        // The tolerance is small enough that even the shortest file, 0.083 s, would fail with a
        // length of 0.
        EXPECT_NEAR(metadata->duration, c.seconds, 0.02);
    }
}

} // namespace
