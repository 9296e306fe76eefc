/*
 * Writes audio files of many formats, opens each through AudioFile::open and compares the tags,
 * pictures and properties it reports with known values. Most tests fill an AudioFixtures::Spec,
 * let makeFile encode it into a temporary directory, retag the result if the encoder cannot write
 * that tag, and only then open it through openOrFail. The MP3 length tests also decode the whole
 * file, so that the reported duration is measured against what AudioDecoder delivers. The
 * parameterised tests at the end change bytes of an encoded file and accept a proper error or
 * plausible values.
 */
#include "audio/tags/AudioFile.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/tags/MpegInfoFrame.h"
#include "support/AudioFixtures.h"
#include "support/CorpusFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <taglib/asffile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>

#include "support/FixtureFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using AudioFixtures::Format;

namespace {

// A failed open is recorded as a non-fatal failure with its message and comes back as null. The
// caller must therefore assert on the pointer before using it, or the test would go on to
// dereference null.
std::unique_ptr<AudioFile> openOrFail(const QString& path) {
    auto opened = AudioFile::open(path);
    EXPECT_TRUE(opened.ok()) << opened.errorMessage().toStdString();
    return opened.ok() ? std::move(opened).value() : nullptr;
}

// A PNG of its own, so a picture can be recognised byte for byte. Beyond the smallest size its pixels
// are noise, which PNG cannot pack: its file is about three bytes per pixel.
QByteArray coverPng(int width = 6, int height = 4) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 90));
    // The fixed seed makes each call with the same size yield the same picture.
    quint32 seed = 12345;
    // The width test sits in the loop condition, so the default 6 by 4 picture keeps its flat
    // colour and packs to a small file. At 170 by 170 there are 28,900 noisy pixels, which by the
    // estimate above come to about 86,700 bytes.
    for (int y = 0; width > 6 && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The shift drops the low eight bits, the least random ones of this kind of generator,
            // and leaves 24 bits, just enough for red, green and blue.
            image.setPixel(x, y, seed >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// No tool here writes MP4 freeform atoms, ASF pictures or ID3v2 popularimeters, so those few are
// written with TagLib's own writers.
void withTagLib(const QString& path, const std::function<void(TagLib::File&)>& edit) {
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<TagLib::File> file;
    if (path.endsWith(".m4a"))
        file = std::make_unique<TagLib::MP4::File>(name.constData());
    if (path.endsWith(".wma"))
        file = std::make_unique<TagLib::ASF::File>(name.constData());
    if (path.endsWith(".mp3"))
        file = std::make_unique<TagLib::MPEG::File>(name.constData());
    ASSERT_TRUE(file && file->isValid());
    edit(*file);
    // Edits change only TagLib's copy of the tag in memory until save writes them out, so this has
    // to follow `edit` and precede any reading of the file.
    ASSERT_TRUE(file->save());
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty directory
// that is removed with the object. File names need to be distinct only within one test, which is
// what the running `index` in the loops below provides.
class AudioFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir_.path() + "/" + name; }
    QTemporaryDir dir_;
};

// One file to encode and the gains expected from it, in dB. `tags` goes to the encoder through the
// Spec, while `retag` runs on the finished file and may be empty.
struct GainCase {
    const char* name;
    Format format;
    QMap<QString, QString> tags;
    double track;
    double album;
    std::function<void(const QString&)> retag; // for the tag types no encoder writes
};

// Each case passes through the same steps: encode with the tags, retag if needed, open, compare.
// The gains can be compared exactly because -6.5, 1.25, -5.0 and 7.0 all have exact binary
// representations.
TEST_F(AudioFileTest, ReadsReplayGainFromEveryTagType) {
    const QMap<QString, QString> upper = {{"REPLAYGAIN_TRACK_GAIN", "-6.50 dB"},
                                          {"REPLAYGAIN_ALBUM_GAIN", "+1.25 dB"}};
    // Besides the lower-case keys, the album gain here has no plus sign, so signed and unsigned
    // positive numbers must both parse to 1.25.
    const QMap<QString, QString> lower = {{"replaygain_track_gain", "-6.50 dB"},
                                          {"replaygain_album_gain", "1.25 dB"}};
    // One key is in lower case and the other in upper case, so a lookup that minds the case would
    // lose one of the two gains.
    const auto mp4Freeform = [](const QString& file) {
        withTagLib(file, [](TagLib::File& f) {
            auto* tag = dynamic_cast<TagLib::MP4::File&>(f).tag();
            tag->setItem("----:com.apple.iTunes:replaygain_track_gain", TagLib::StringList("-6.50 dB"));
            tag->setItem("----:com.apple.iTunes:REPLAYGAIN_ALBUM_GAIN", TagLib::StringList("+1.25 dB"));
        });
    };
    // The Opus values are integers in 1/256 dB, to which 5 dB are added to reach the ReplayGain
    // level: -2560 / 256 + 5 = -5.0 for the track and 512 / 256 + 5 = 7.0 for the album. The other
    // cases state their gains in dB as text and expect them unchanged.
    const std::vector<GainCase> cases = {
        {"Vorbis comment in FLAC", Format::Flac, upper, -6.5, 1.25, {}},
        {"Vorbis comment in Ogg, lower case", Format::Vorbis, lower, -6.5, 1.25, {}},
        {"Opus R128 (Q7.8 + 5 dB)",
         Format::Opus,
         {{"R128_TRACK_GAIN", "-2560"}, {"R128_ALBUM_GAIN", "512"}},
         -5.0,
         7.0,
         {}},
        {"APE in WavPack", Format::WavPack, upper, -6.5, 1.25, {}},
        {"APE in Musepack", Format::Musepack, upper, -6.5, 1.25, {}},
        {"APE at the end of TTA", Format::Tta, upper, -6.5, 1.25, {}},
        {"ID3v2 TXXX", Format::Mp3, upper, -6.5, 1.25, {}},
        {"ID3v2 TXXX, lower case", Format::Mp3, lower, -6.5, 1.25, {}},
        {"ASF attribute", Format::Wma, upper, -6.5, 1.25, {}},
        {"MP4 freeform", Format::Alac, {}, -6.5, 1.25, mp4Freeform},
    };
    int index = 0;
    for (const GainCase& c : cases) {
        AudioFixtures::Spec spec = shortSpec(c.format);
        spec.tags = c.tags;
        const QString file = makeFile(spec, dir_.path(), QString("gain%1").arg(index++));
        // The `{}` in the table makes an empty std::function, which tests false here; calling it
        // would throw std::bad_function_call.
        if (c.retag)
            c.retag(file);
        const auto audio = openOrFail(file);
        ASSERT_TRUE(audio) << c.name;
        EXPECT_EQ(audio->tags().replayGainTrackGain, c.track) << c.name;
        EXPECT_EQ(audio->tags().replayGainAlbumGain, c.album) << c.name;
    }
}

TEST_F(AudioFileTest, OpusR128GainWinsOverReplayGainComments) {
    AudioFixtures::Spec spec = shortSpec(Format::Opus);
    // The two comments disagree on purpose: 256 / 256 + 5 gives 6.0, whereas a reader that
    // preferred the ReplayGain comment would report -9.
    spec.tags = {{"R128_TRACK_GAIN", "256"}, {"REPLAYGAIN_TRACK_GAIN", "-9 dB"}};
    const auto audio = openOrFail(makeFile(spec, dir_.path(), "both"));
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->tags().replayGainTrackGain, 6.0);
}

// A picture reaches the file in one of two ways: `arguments` turns the cover's path into encoder
// options, or `retag` puts the cover's bytes into the finished file. `arguments` is called for
// every case and so must never be empty; a case without options returns an empty list instead.
struct PictureCase {
    const char* name;
    Format format;
    std::function<QStringList(const QString& cover)> arguments;
    std::function<void(const QString& file, const QByteArray& cover)> retag;
    int type = AttachedPicture::FrontCover; // as the tool writes it
};

TEST_F(AudioFileTest, ReadsPicturesOfEveryTagType) {
    // Capturing `cover` by reference works because withTagLib runs the edit before it returns.
    const auto asfPicture = [](const QString& file, const QByteArray& cover) {
        withTagLib(file, [&](TagLib::File& f) {
            TagLib::ASF::Picture picture;
            picture.setMimeType("image/png");
            picture.setType(TagLib::ASF::Picture::FrontCover);
            // The length is passed along with the pointer because PNG data contains zero bytes, at
            // which a plain C string would end.
            picture.setPicture(TagLib::ByteVector(cover.constData(), static_cast<unsigned>(cover.size())));
            dynamic_cast<TagLib::ASF::File&>(f).tag()->setAttribute("WM/Picture",
                                                                    TagLib::ASF::Attribute(picture));
        });
    };
    // The ID3v2 case overrides the default type because its tool stores the picture as Other. In
    // the MP4 case the cover is a second input, mapped next to the audio as an attached picture;
    // copying its stream instead of encoding it anew keeps the PNG bytes the same for the
    // comparison below.
    const std::vector<PictureCase> cases = {
        {"FLAC picture block",
         Format::Flac,
         [](const QString& c) {
             return QStringList{"--picture", c};
         },
         {}},
        {"ID3v2 APIC",
         Format::Mp3,
         [](const QString& c) {
             return QStringList{"--ti", c};
         },
         {},
         AttachedPicture::Other},
        {"Vorbis comment METADATA_BLOCK_PICTURE",
         Format::Opus,
         [](const QString& c) {
             return QStringList{"--picture", c};
         },
         {}},
        {"APE cover art",
         Format::WavPack,
         [](const QString& c) {
             return QStringList{"--write-binary-tag", "Cover Art (Front)=@" + c};
         },
         {}},
        {"MP4 covr",
         Format::Alac,
         [](const QString& c) {
             return QStringList{"-i",   c,      "-map",           "0",           "-map", "1",
                                "-c:v", "copy", "-disposition:v", "attached_pic"};
         },
         {}},
        {"ASF WM/Picture", Format::Wma, [](const QString&) { return QStringList{}; }, asfPicture},
    };
    // A small picture lies within the bytes the open reads first; a large one reaches well past them
    // (and past the last bytes held, for a tag at the file's end).
    const QByteArray small = coverPng();
    const QByteArray large = coverPng(170, 170);
    int index = 0;
    for (const QByteArray& cover : {small, large}) {
        // The byte count in the name keeps the two covers apart, so the large one does not
        // overwrite the small one.
        const QString coverPath = path(QString("cover%1.png").arg(cover.size()));
        QFile out(coverPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(cover);
        // Closing flushes the buffered bytes, which has to happen before an encoder opens the
        // cover by its path.
        out.close();
        for (const PictureCase& c : cases) {
            SCOPED_TRACE(QString("%1, %2 bytes").arg(c.name).arg(cover.size()).toStdString());
            AudioFixtures::Spec spec = shortSpec(c.format);
            spec.encoderArguments = c.arguments(coverPath);
            // The title and the duration are checked along with the picture, to show that a large
            // picture does not keep the rest of the file from being read.
            spec.tags = {{"TITLE", "Past the head"}};
            const QString file = makeFile(spec, dir_.path(), QString("picture%1").arg(index++));
            if (c.retag)
                c.retag(file, cover);
            const auto audio = openOrFail(file);
            ASSERT_TRUE(audio);
            EXPECT_EQ(audio->tags().title, QString("Past the head"));
            EXPECT_GT(audio->properties().duration.value_or(0), 0.0);
            const QList<AttachedPicture> pictures = audio->pictures();
            // This has to be an ASSERT, since the lines after it index the first picture. It also
            // catches a picture that is reported twice.
            ASSERT_EQ(pictures.size(), 1);
            EXPECT_EQ(pictures[0].data, cover);
            EXPECT_EQ(pictures[0].mimeType, QString("image/png"));
            EXPECT_EQ(pictures[0].type, c.type);
        }
    }
}

TEST_F(AudioFileTest, FileWithoutPicturesHasNone) {
    const auto audio = openOrFail(makeFile(shortSpec(Format::Flac), dir_.path(), "plain"));
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->pictures().isEmpty());
}

// The first four fields work as in GainCase. `rating` is the value expected after reading, and
// std::nullopt means that the file must report no rating at all, not a rating of zero.
struct ExtraTagCase {
    const char* name;
    Format format;
    QMap<QString, QString> tags;
    std::function<void(const QString&)> retag;
    std::optional<std::int64_t> rating;
};

// Grouping, comment, lyrics, BPM and rating, each through a tag type's own keys.
TEST_F(AudioFileTest, ReadsGroupingCommentLyricsBpmAndRating) {
    // The ratings are converted on reading: the text 80 here and in the APE tag must come out as
    // 4, and so must the 196 of the ID3v2 popularimeter. The umlaut in the lyrics shows whether
    // text outside ASCII survives.
    const QMap<QString, QString> vorbis = {{"GROUPING", "Sessions"},
                                           {"COMMENT", "Take 2"},
                                           {"LYRICS", "La la, lü"},
                                           {"BPM", "120"},
                                           {"RATING", "80"}};
    // Two writers change the same file one after the other: the id3v2 tool adds the lyrics and
    // exits, then TagLib opens the result and adds the rating. Run the other way round within one
    // TagLib session, the later save could undo the tool's change.
    const auto id3Extras = [](const QString& file) {
        QString log;
        ASSERT_EQ(AudioFixtures::run("id3v2", {"--USLT", "desc:La la, lü:eng", file}, &log), 0)
            << log.toStdString();
        withTagLib(file, [](TagLib::File& f) {
            // The tag takes ownership of the frame in addFrame, so the frame is allocated with new
            // and must not be deleted here.
            auto* popm = new TagLib::ID3v2::PopularimeterFrame;
            popm->setRating(196);
            dynamic_cast<TagLib::MPEG::File&>(f).ID3v2Tag(true)->addFrame(popm);
        });
    };
    const std::vector<ExtraTagCase> cases = {
        {"Vorbis comment", Format::Flac, vorbis, {}, 4},
        {"APE",
         Format::WavPack,
         {{"Grouping", "Sessions"},
          {"Comment", "Take 2"},
          {"Lyrics", "La la, lü"},
          {"BPM", "120"},
          {"Rating", "80"}},
         {},
         4},
        {"ID3v2",
         Format::Mp3,
         {{"GROUPING", "Sessions"}, {"COMMENT", "Take 2"}, {"BPM", "120"}},
         id3Extras,
         4},
        {"MP4",
         Format::Alac,
         {{"GROUPING", "Sessions"}, {"COMMENT", "Take 2"}, {"LYRICS", "La la, lü"}},
         {},
         std::nullopt},
    };
    int index = 0;
    for (const ExtraTagCase& c : cases) {
        AudioFixtures::Spec spec = shortSpec(c.format);
        spec.tags = c.tags;
        const QString file = makeFile(spec, dir_.path(), QString("extra%1").arg(index++));
        if (c.retag)
            c.retag(file);
        const auto audio = openOrFail(file);
        ASSERT_TRUE(audio) << c.name;
        const AudioTags& tags = audio->tags();
        EXPECT_EQ(tags.grouping, QString("Sessions")) << c.name;
        EXPECT_EQ(tags.comment, QString("Take 2")) << c.name;
        EXPECT_EQ(tags.lyrics, QString("La la, lü")) << c.name;
        // The MP4 case writes no BPM, so the check is made only where the case's own tags contain
        // one. The rating below is compared in every case, as std::nullopt is itself an expected
        // result there.
        if (c.tags.contains("BPM")) {
            EXPECT_EQ(tags.bpm, 120) << c.name;
        }
        EXPECT_EQ(tags.rating, c.rating) << c.name;
    }
}

TEST_F(AudioFileTest, ReportsExactLengthAndDepthOfLosslessFiles) {
    const struct {
        Format format;
        int rate;
        int channels;
        int depth;
    } cases[] = {{Format::Flac, 96000, 1, 24},
                 {Format::WavPack, 48000, 1, 24},
                 {Format::Wav, 48000, 2, 24},
                 {Format::Aiff, 22050, 1, 16},
                 {Format::Alac, 96000, 2, 24}};
    int index = 0;
    for (const auto& c : cases) {
        AudioFixtures::Spec spec = shortSpec(c.format);
        // An odd number of frames that no power-of-two block size divides, so the last block is a
        // short one. At 96,000 Hz it lasts 12345 / 96000 = 0.12859375 s, and a single frame about
        // 0.00001 s. The 1e-9 tolerance below therefore fails on a count that is off by one.
        spec.frames = 12345;
        spec.sampleRate = c.rate;
        spec.channels = c.channels;
        spec.bitDepth = c.depth;
        const auto audio = openOrFail(makeFile(spec, dir_.path(), QString("exact%1").arg(index++)));
        ASSERT_TRUE(audio);
        const AudioProperties& p = audio->properties();
        const std::string name = AudioFixtures::formatName(c.format).toStdString();
        EXPECT_EQ(p.sampleRate, c.rate) << name;
        EXPECT_EQ(p.channelCount, static_cast<std::uint32_t>(c.channels)) << name;
        EXPECT_EQ(p.bitDepth, c.depth) << name;
        ASSERT_TRUE(p.duration.has_value()) << name;
        // ALAC's length comes from the container in milliseconds; the others count frames.
        EXPECT_NEAR(*p.duration, 12345.0 / c.rate, c.format == Format::Alac ? 0.001 : 1e-9) << name;
        EXPECT_EQ(p.formatName, AudioFixtures::formatName(c.format)) << name;
    }
}

// TagLib's MPEG length is an estimate from the first frame; the one stored is the one that plays.
namespace {

// The samples the decoder hands out from the start to the end of the file. With `infoFrame`, whether
// LAME wrote an Info frame (right after the ID3v2 tag), and that it states the same on its own.
void expectLengthThatPlays(const QString& file, std::optional<bool> infoFrame = std::nullopt) {
    SCOPED_TRACE(file.toStdString());
    auto audio = openOrFail(file);
    ASSERT_TRUE(audio);
    auto decoder = AudioDecoder::open(file);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    const int channels = decoder.value()->info().channels;
    // The buffer holds 4096 samples for each channel, interleaved. The count that read returns is
    // per channel, which is why `played` is divided by the sample rate alone further down.
    std::vector<float> buffer(std::size_t(4096 * channels));
    std::int64_t played = 0;
    // Reading goes on until a count of 0 marks the end of the file. A decoding error stops the
    // check at once, so a partial count is never compared.
    for (;;) {
        auto got = decoder.value()->read(buffer.data(), 4096);
        ASSERT_TRUE(got) << got.errorMessage().toStdString();
        if (got.value() == 0)
            break;
        played += got.value();
    }
    const double seconds = double(played) / decoder.value()->info().sampleRate;
    // Half a millisecond is about 22 samples at 44,100 Hz, while one MPEG frame of 1152 samples
    // lasts about 26 ms. A length that is a frame out, or that counts the encoder's padding, thus
    // falls outside the tolerance.
    EXPECT_NEAR(audio->properties().duration.value_or(0), seconds, 0.0005);
    if (infoFrame.has_value()) {
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        const QByteArray all = bytes.readAll();
        // The ID3v2 tag is cut off first so that parsing starts at the first MPEG frame. The
        // maximum with 0 keeps the offset at the start of the file should the tag length come back
        // negative.
        const auto stated =
            MpegInfoFrame::parse(all.mid(std::max<qint64>(AudioFileSniffer::id3v2TagLength(all), 0)));
        ASSERT_EQ(stated.has_value(), *infoFrame);
        // Here the absence was expected and has just been confirmed, so no stated values are left
        // to compare.
        if (!stated) {
            return;
        }
        EXPECT_EQ(stated->samples, played);
        EXPECT_EQ(stated->sampleRate, decoder.value()->info().sampleRate);
    }
}

} // namespace

TEST_F(AudioFileTest, Mp3LengthIsTheOneThatPlays) {
    // LAME's Info frame for every MPEG version, both channel layouts, constant and variable rates, and
    // lengths whose end padding falls below and above the decoder's own delay.
    struct Case {
        int sampleRate;
        int channels;
        std::int64_t frames;
        QStringList lame;
        bool infoFrame = true; // LAME leaves it out where it does not fit a constant-rate frame
    };
    // Some lengths sit at frame limits: 1153 is one sample more than an MPEG-1 frame of 1152
    // holds, and 600 does not fill one. In the two cases marked false the frames are small: at
    // 16,000 Hz and 32 kbit/s one takes 72 * 32000 / 16000 = 144 bytes, and at 11,025 Hz and 16
    // kbit/s about 104.
    const std::vector<Case> cases = {
        {44100, 2, 44100, {}},
        {44100, 1, 8820, {"-V", "2"}},
        {48000, 2, 10000, {"-b", "192"}},
        {32000, 1, 7777, {"-V", "6"}},
        {22050, 2, 22050, {"-b", "64"}},
        {24000, 1, 5000, {"-V", "4"}},
        {16000, 2, 3333, {"-b", "32"}, false},
        {11025, 1, 11025, {"-b", "16"}, false},
        {8000, 2, 4321, {"-V", "9"}},
        {44100, 2, 1153, {"-b", "320"}},
        {44100, 2, 100'000, {"-V", "0"}},
        {44100, 1, 600, {"-b", "128"}},
    };
    int index = 0;
    for (const Case& c : cases) {
        AudioFixtures::Spec spec = shortSpec(Format::Mp3);
        spec.sampleRate = c.sampleRate;
        spec.channels = c.channels;
        spec.frames = c.frames;
        spec.encoderArguments = c.lame;
        expectLengthThatPlays(makeFile(spec, dir_.path(), QString("lame%1").arg(index++)), c.infoFrame);
    }
    // The corpus is asked for only now, after the generated files have been checked, so those
    // checks do not depend on it.
    VELMORA_REQUIRE_CORPUS();
    // No `infoFrame` is passed for these files, so only their reported duration is compared with
    // the decoded length.
    for (const char* name : {"mutagen/silence-44-s-mpeg2.mp3", "mutagen/silence-44-s-mpeg25.mp3",
                             "mutagen/audacious-trailing-id32-apev2.mp3", "mutagen/bad-xing.mp3",
                             "mutagen/vbri.mp3", "taglib/rare_frames.mp3"}) {
        expectLengthThatPlays(CorpusFiles::path(name));
    }
}

// Files TagLib refuses but the player plays are read through FFmpeg instead of being left out.
TEST_F(AudioFileTest, OpensFilesTagLibRefusesThatThePlayerPlays) {
    VELMORA_REQUIRE_CORPUS();
    // The first file holds just 245 frames, 245 / 44100 or about 5.6 ms, so the 0.5 ms tolerance
    // still tells its true length from zero.
    const struct {
        const char* name;
        double seconds;
    } cases[] = {{"taglib/zero-size-chunk.wav", 245.0 / 44100}, {"taglib/multiplex.ogg", 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto audio = openOrFail(CorpusFiles::path(c.name));
        ASSERT_TRUE(audio);
        EXPECT_NEAR(audio->properties().duration.value_or(0), c.seconds, 0.0005);
    }
}

// Speex is no library format, yet the engine reads it (the tagger is speexenc's --comment).
TEST_F(AudioFileTest, ReadsSpeexComments) {
    AudioFixtures::Spec spec = shortSpec(Format::Speex);
    spec.tags = {{"TITLE", "Sprache ö"}, {"TRACKNUMBER", "7"}};
    const auto audio = openOrFail(makeFile(spec, dir_.path(), "speech"));
    ASSERT_TRUE(audio);
    // The container is checked too, so that the file is known to be recognised as Speex and not
    // merely read as some other Ogg stream.
    EXPECT_EQ(audio->container(), AudioContainer::Speex);
    EXPECT_EQ(audio->tags().title, QString("Sprache ö"));
    EXPECT_EQ(audio->tags().trackNumber, 7);
    EXPECT_GT(audio->properties().duration.value_or(0), 0);
}

// The three cases are a missing path, a directory, and a file whose extension promises MP3 but
// whose content is text. Messages are compared by their beginning only, so details may follow the
// fixed part.
TEST_F(AudioFileTest, OpenFailsWithAClearErrorForNonAudio) {
    QFile text(path("notes.mp3"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text\n");
    text.close();
    const struct {
        QString file;
        const char* message;
    } cases[] = {{path("absent.flac"), "Not a file"},
                 {dir_.path(), "Not a file"},
                 {path("notes.mp3"), "Not a readable MP3 file"}};
    for (const auto& c : cases) {
        const auto opened = AudioFile::open(c.file);
        ASSERT_FALSE(opened.ok()) << c.file.toStdString();
        EXPECT_TRUE(opened.errorMessage().startsWith(c.message)) << opened.errorMessage().toStdString();
    }
}

// Damaged files of the kinds that once crashed or stalled tag readers: truncated frames, zero-size
// chunks, sizes far beyond the file. Opening one may fail or succeed, but must come back cleanly
// (the sanitizers watch for the rest) with nothing absurd in it.
namespace damage {

using Edit = std::function<QByteArray(QByteArray)>;

// The new length is rounded down to whole bytes: 1001 bytes cut by 0.5 leave 500.
Edit truncate(double fraction) {
    return [fraction](QByteArray bytes) {
        bytes.truncate(static_cast<qsizetype>(bytes.size() * fraction));
        return bytes;
    };
}

// A count beyond the end returns all the bytes unchanged, and 0 gives an empty file.
Edit keep(qsizetype count) {
    return [count](QByteArray bytes) { return bytes.left(count); };
}

// Writes over existing bytes and never lengthens the array: whatever would pass the end is
// dropped. Only the upper end is checked, so `offset` must not be negative. For 0x00FFFFFF the
// bytes are 00 FF FF FF in big-endian order and FF FF FF 00 in little-endian order.
void put32(QByteArray& bytes, qsizetype offset, quint32 value, bool bigEndian) {
    for (int i = 0; i < 4 && offset + i < bytes.size(); ++i) {
        const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
        bytes[offset + i] = static_cast<char>((value >> shift) & 0xFF);
    }
}

// Overwrites four bytes at `offset` from the first (or last) occurrence of `marker`.
Edit at(const QByteArray& marker, int offset, quint32 value, bool bigEndian, bool last = false) {
    // Everything is captured by value because the edit runs later, inside the test, when the
    // arguments of this call are gone.
    return [=](QByteArray bytes) {
        const qsizetype found = last ? bytes.lastIndexOf(marker) : bytes.indexOf(marker);
        // A missing marker counts as a failure; otherwise the case would pass with an undamaged
        // file and test nothing.
        EXPECT_GE(found, 0) << marker.toStdString();
        if (found >= 0)
            put32(bytes, found + offset, value, bigEndian);
        return bytes;
    };
}

// Replaces the bytes from `from` up to `from + length`, or up to the end if that comes first, and
// leaves those before `from` as they are. The fixed starting state makes the damage the same in
// every run, so a failure can be repeated.
Edit scramble(qsizetype from, qsizetype length) {
    return [=](QByteArray bytes) {
        quint32 state = 12345;
        for (qsizetype i = from; i < std::min(bytes.size(), from + length); ++i) {
            state = state * 1103515245u + 12345u;
            bytes[i] = static_cast<char>(state >> 24);
        }
        return bytes;
    };
}

} // namespace damage

// With `mustFail` set, opening has to fail. Without it both outcomes are accepted, and a success
// is then checked for plausible values.
struct DamageCase {
    const char* name;
    Format format;
    damage::Edit edit;
    bool mustFail;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case by name;
// without it, it would show the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, OpenComesBackCleanly) {
    const DamageCase& c = GetParam();
    QTemporaryDir dir;
    AudioFixtures::Spec spec = shortSpec(c.format);
    spec.tags = {{"TITLE", "Damaged"}, {"ARTIST", "Someone"}};
    const QString source = makeFile(spec, dir.path(), "source");
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray damaged = c.edit(in.readAll());
    // The damaged copy keeps the format's usual extension, so the changed bytes are the only thing
    // unusual about it.
    const QString file = dir.path() + "/damaged." + AudioFixtures::extension(c.format);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(damaged);
    out.close();

    const auto opened = AudioFile::open(file);
    if (c.mustFail) {
        ASSERT_FALSE(opened.ok()) << c.name;
        // A failure must also explain itself, so an empty message is an error here and in the
        // branch below.
        EXPECT_FALSE(opened.errorMessage().isEmpty());
        return;
    }
    if (!opened.ok()) {
        EXPECT_FALSE(opened.errorMessage().isEmpty());
        return;
    }
    const AudioProperties& p = opened.value()->properties();
    if (p.duration) {
        EXPECT_TRUE(std::isfinite(*p.duration) && *p.duration >= 0) << c.name;
    }
    qsizetype pictureBytes = 0;
    for (const AttachedPicture& picture : opened.value()->pictures())
        pictureBytes += picture.data.size();
    // The pictures together cannot hold more bytes than the file they came from. A larger sum
    // would mean that a false size field had been believed.
    EXPECT_LE(pictureBytes, damaged.size()) << c.name;
}

using damage::at;
// The offsets follow each format's layout. An MP4 box has its size before its name, hence -4 from
// "moov"; an ID3v2 frame has it after, hence 4 from "TIT2". For "fLaC", 0x00FFFFFF keeps block
// type 0 and claims 16,777,215 bytes. The APE cases take the last "APETAGEX" to hit the footer.
// The names become parts of test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    AudioFile, DamagedFiles,
    ::testing::Values(
        DamageCase{"FlacZeroLength", Format::Flac, damage::keep(0), true},
        DamageCase{"FlacMagicOnly", Format::Flac, damage::keep(4), true},
        DamageCase{"FlacHalf", Format::Flac, damage::truncate(0.5), false},
        DamageCase{"FlacInsideStreamInfo", Format::Flac, damage::keep(20), true},
        DamageCase{"FlacHugeFirstBlock", Format::Flac, at("fLaC", 4, 0x00FFFFFF, true), false},
        DamageCase{"FlacZeroSizeStreamInfo", Format::Flac, at("fLaC", 4, 0x00000000, true), false},
        DamageCase{"FlacHugeVendorLength", Format::Flac, at("reference libFLAC", -4, 0xFFFFFFF0, false),
                   false},
        DamageCase{"FlacHugeCommentCount", Format::Flac, at("TITLE=", -8, 0xFFFFFFFF, false), false},
        DamageCase{"Mp3HugeId3v2Size", Format::Mp3, at("ID3", 6, 0x7F7F7F7F, true), false},
        DamageCase{"Mp3HugeFrameSize", Format::Mp3, at("TIT2", 4, 0xFFFFFFFF, true), false},
        DamageCase{"Mp3ZeroFrameSize", Format::Mp3, at("TIT2", 4, 0, true), false},
        DamageCase{"Mp3TagOnly", Format::Mp3, damage::keep(60), true},
        DamageCase{"Mp3ScrambledFrames", Format::Mp3, damage::scramble(200, 100000), false},
        DamageCase{"VorbisHugeVendorLength", Format::Vorbis, at("\x03vorbis", 7, 0xFFFFFFFF, false), false},
        DamageCase{"VorbisFirstPageOnly", Format::Vorbis, damage::keep(58), false},
        DamageCase{"VorbisHalf", Format::Vorbis, damage::truncate(0.5), false},
        DamageCase{"OpusHugeCommentCount", Format::Opus, at("OpusTags", 8, 0x00000000, false), false},
        DamageCase{"OpusHugeVendorLength", Format::Opus, at("OpusTags", 8, 0xFFFFFFFF, false), false},
        DamageCase{"Mp4HugeMoov", Format::Alac, at("moov", -4, 0xFFFFFFFF, true), false},
        DamageCase{"Mp4ZeroSizeMoov", Format::Alac, at("moov", -4, 0, true), false},
        DamageCase{"Mp4HugeIlst", Format::Alac, at("ilst", -4, 0x7FFFFFFF, true), false},
        DamageCase{"Mp4HugeStsdCount", Format::Alac, at("stsd", 8, 0xFFFFFFFF, true), false},
        DamageCase{"Mp4Half", Format::Aac, damage::truncate(0.5), false},
        DamageCase{"WavZeroSizeFmt", Format::Wav, at("fmt ", 4, 0, false), false},
        DamageCase{"WavHugeFmt", Format::Wav, at("fmt ", 4, 0xFFFFFFF0, false), false},
        DamageCase{"WavHugeData", Format::Wav, at("data", 4, 0xFFFFFFFF, false), false},
        DamageCase{"WavHugeInfoList", Format::Wav, at("LIST", 4, 0x7FFFFFFF, false), false},
        DamageCase{"AiffZeroSizeComm", Format::Aiff, at("COMM", 4, 0, true), false},
        DamageCase{"AiffHugeId3Chunk", Format::Aiff, at("ID3 ", 4, 0x7FFFFFFF, true), false},
        DamageCase{"WavPackHugeApeTag", Format::WavPack, at("APETAGEX", 12, 0xFFFFFFFF, false, true), false},
        DamageCase{"WavPackHugeApeCount", Format::WavPack, at("APETAGEX", 16, 0xFFFFFFFF, false, true),
                   false},
        DamageCase{"MusepackHalf", Format::Musepack, damage::truncate(0.5), false},
        DamageCase{"TtaHugeApeTag", Format::Tta, at("APETAGEX", 12, 0xFFFFFFFF, false, true), false},
        DamageCase{"TtaHeaderOnly", Format::Tta, damage::keep(22), false},
        DamageCase{"AsfHugeObjectCount", Format::Wma, damage::Edit([](QByteArray b) {
                       // The ASF header starts with a 16-byte GUID and an 8-byte size, so the
                       // object count lies at 24.
                       damage::put32(b, 24, 0xFFFFFFFF, false);
                       return b;
                   }),
                   false},
        DamageCase{"AsfHugeHeaderSize", Format::Wma, damage::Edit([](QByteArray b) {
                       // The size is a 64-bit little-endian number, written here in two halves.
                       // Together they make 0x7FFFFFFFFFFFFFF0, which stays positive as a signed
                       // number but is close to the largest one, so adding an offset to it can
                       // overflow.
                       damage::put32(b, 16, 0xFFFFFFF0, false);
                       damage::put32(b, 20, 0x7FFFFFFF, false);
                       return b;
                   }),
                   false},
        DamageCase{"AsfScrambledHeader", Format::Wma, damage::scramble(30, 2000), false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
