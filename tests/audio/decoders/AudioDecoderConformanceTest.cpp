#include "audio/decoders/AudioDecoder.h"

#include "support/AudioFixtures.h"
#include "support/BoundedStep.h"
#include "support/CorpusFiles.h"
#include "support/DecodedAudio.h"
#include "support/ReferenceDecoding.h"
#include "support/SignalAnalysis.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

// Every decoder against the format's reference decoder, on real-world files and on files our own
// fixtures make: the same length, rate and channels, the same samples (bit for bit when lossless),
// and after any seek the samples of the straight decode from there.
namespace {

using AudioFixtures::Format;
using ReferenceDecoding::Tool;

constexpr double kLossyTolerance = 1e-4;
// The block the player's decode thread asks for.
constexpr std::int64_t kEngineBlock = 1024;
constexpr std::int64_t kSeekSpan = 2048;
// Where a CUE sheet's second track would start in an image at 44.1 kHz: INDEX 01 00:01:37, a
// position in CD frames of 588 samples, as every sub-track of an image starts with a seek.
constexpr std::int64_t kCueTrackStart = (1 * 75 + 37) * 588;

// A file made at test time by the format's encoder.
struct Fixture {
    Fixture(Format format, int seconds = 1, QStringList encoderArguments = {}, bool behindVideo = false)
        : format(format), seconds(seconds), encoderArguments(std::move(encoderArguments)),
          behindVideo(behindVideo) {}
    Format format;
    int seconds;
    QStringList encoderArguments;
    // The audio packets behind a Theora video stream, as a screen recording carries them.
    bool behindVideo;
};

struct ConformanceCase {
    const char* name;
    const char* corpusFile; // relative to the corpus; nullptr for a fixture
    std::optional<Fixture> fixture;
    Tool reference;
    bool lossless;
    std::vector<std::int64_t> seeks; // positions this file is known to have got wrong, besides the usual
    enum class Ends {
        Same,
        // FFmpeg's command line honours an MP4 edit list's start but plays the encoder's padding at
        // the end, which the list cuts: we end where the list says, before the reference.
        ReferencePlaysPadding,
        // speexdec plays the codec's look-ahead first, so the same samples come later there (and
        // it ends at the last page's granule); we start at the first real sample.
        ReferenceKeepsDelay,
    };
    Ends ends = Ends::Same;
};

using Ends = ConformanceCase::Ends;

// How much later `reference` holds what `ours` does: the lag of the best correlation, none for
// silence.
std::int64_t delayOf(const std::vector<float>& ours, const std::vector<float>& reference) {
    constexpr std::int64_t kMaxDelay = 1000;
    constexpr std::int64_t kWindow = 4096;
    const std::int64_t from = std::int64_t(ours.size()) / 4;
    std::int64_t best = 0;
    double bestScore = 0;
    for (std::int64_t lag = 0; lag <= kMaxDelay; ++lag) {
        double score = 0;
        for (std::int64_t i = from; i < from + kWindow && i < std::int64_t(ours.size()); ++i) {
            if (i + lag < std::int64_t(reference.size()))
                score += double(ours[std::size_t(i)]) * reference[std::size_t(i + lag)];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

std::string caseName(const ::testing::TestParamInfo<ConformanceCase>& info) {
    return info.param.name;
}

void PrintTo(const ConformanceCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<ConformanceCase>& cases() {
    // Where seeks in these files landed thousands of frames early, and a CUE sub-track start.
    const std::vector<std::int64_t> apeSeeks = {15655, 52181, 120549, kCueTrackStart};
    static const std::vector<ConformanceCase> table = {
        {"Mp3Id3v1v2Combined", "mutagen/id3v1v2-combined.mp3", {}, Tool::Mpg123, false, {}},
        {"Mp3RareFrames", "taglib/rare_frames.mp3", {}, Tool::Mpg123, false, {8193}},
        {"Mp3Vbri", "mutagen/vbri.mp3", {}, Tool::Mpg123, false, {9793}},
        {"Mp3Mpeg2", "mutagen/silence-44-s-mpeg2.mp3", {}, Tool::Mpg123, false, {}},
        {"Mp3Mpeg25", "mutagen/silence-44-s-mpeg25.mp3", {}, Tool::Mpg123, false, {}},
        {"Mp3TrailingTags", "mutagen/audacious-trailing-id32-apev2.mp3", {}, Tool::Mpg123, false, {}},
        {"Mp3BadXing", "mutagen/bad-xing.mp3", {}, Tool::Mpg123, false, {}},
        {"Ape399", "taglib/mac-399.ape", {}, Tool::Ffmpeg, true, apeSeeks},
        {"Ape399Tagged", "taglib/mac-399-tagged.ape", {}, Tool::Ffmpeg, true, apeSeeks},
        {"Ape399Id3v2", "taglib/mac-399-id3v2.ape", {}, Tool::Ffmpeg, true, apeSeeks},
        {"Ape396", "taglib/mac-396.ape", {}, Tool::Ffmpeg, true, {}},
        {"DsfSilence", "mutagen/5644800-2ch-s01-silence.dsf", {}, Tool::Ffmpeg, true, {}},
        {"DffSilence", "mutagen/5644800-2ch-s01-silence.dff", {}, Tool::Ffmpeg, true, {}},
        {"Dsf10ms", "taglib/empty10ms.dsf", {}, Tool::Ffmpeg, true, {}},
        {"Dff10ms", "taglib/empty10ms.dff", {}, Tool::Ffmpeg, true, {}},
        {"Tak", "mutagen/has-tags.tak", {}, Tool::Ffmpeg, true, {}},
        {"OggFlac", "taglib/empty_flac.oga", {}, Tool::Flac, true, {155223}},
        {"OggMultiplexed", "taglib/multiplex.ogg", {}, Tool::Oggdec, false, {73921}},
        {"WmaLosslessSilence", "mutagen/silence-3.wma", {}, Tool::Ffmpeg, true, {}},
        {"WmaLossless", "taglib/lossless.wma", {}, Tool::Ffmpeg, true, {}},
        {"AacNoTags", "mutagen/no-tags.m4a", {}, Tool::Ffmpeg, false, {}},
        {"AacHasTags", "mutagen/has-tags.m4a", {}, Tool::Ffmpeg, false, {}},
        {"AacCoverWithName", "mutagen/covr-with-name.m4a", {}, Tool::Ffmpeg, false, {}},
        {"Aac3g2", "mutagen/no-tags.3g2", {}, Tool::Ffmpeg, false, {}},
        {"MusepackHeaderOnly", "mutagen/sv8_header.mpc", {}, Tool::Mpcdec, false, {6601}},
        {"Speex", "mutagen/empty.spx", {}, Tool::Speexdec, false, {}, Ends::ReferenceKeepsDelay},
        {"WavZeroSizeChunk", "taglib/zero-size-chunk.wav", {}, Tool::Ffmpeg, true, {}},

        {"FixtureWav", nullptr, Format::Wav, Tool::Ffmpeg, true, {}},
        {"FixtureAiff", nullptr, Format::Aiff, Tool::Ffmpeg, true, {}},
        {"FixtureFlac", nullptr, Format::Flac, Tool::Flac, true, {}},
        {"FixtureOggFlac", nullptr, Format::OggFlac, Tool::Flac, true, {}},
        {"FixtureMp3", nullptr, Format::Mp3, Tool::Mpg123, false, {}},
        // At 8 kbit/s (MPEG 2.5 at 8 kHz) frames are shortest: the bit reservoir spans the most of them.
        {"FixtureMp3EightKbits", nullptr, Fixture(Format::Mp3, 2, {"-b", "8"}), Tool::Mpg123, false, {}},
        {"FixtureVorbis", nullptr, Format::Vorbis, Tool::Oggdec, false, {}},
        {"FixtureVorbisBehindVideo", nullptr, Fixture(Format::Vorbis, 3, {}, true), Tool::Oggdec, false, {}},
        // Its audio fits in one page, which vorbisfile cannot find behind the video's.
        {"FixtureShortVorbisBehindVideo",
         nullptr,
         Fixture(Format::Vorbis, 1, {}, true),
         Tool::Ffmpeg,
         false,
         {}},
        {"FixtureOpus", nullptr, Format::Opus, Tool::Opusdec, false, {}},
        {"FixtureOpusBehindVideo", nullptr, Fixture(Format::Opus, 3, {}, true), Tool::Opusdec, false, {}},
        {"FixtureWavPack", nullptr, Format::WavPack, Tool::Wvunpack, true, {}},
        {"FixtureMusepack", nullptr, Format::Musepack, Tool::Mpcdec, false, {}},
        {"FixtureSpeex", nullptr, Format::Speex, Tool::Speexdec, false, {}, Ends::ReferenceKeepsDelay},
        {"FixtureTta", nullptr, Format::Tta, Tool::Ffmpeg, true, {}},
        {"FixtureAlac", nullptr, Format::Alac, Tool::Ffmpeg, true, {}},
        {"FixtureAac", nullptr, Format::Aac, Tool::Ffmpeg, false, {}, Ends::ReferencePlaysPadding},
        {"FixtureWma", nullptr, Format::Wma, Tool::Ffmpeg, false, {}},
    };
    return table;
}

using Decoded = DecodedAudio::Read;

std::unique_ptr<AudioDecoder> openDecoder(const QString& path) {
    auto decoder = AudioDecoder::open(path);
    if (!decoder) {
        ADD_FAILURE() << decoder.errorMessage().toStdString();
        return nullptr;
    }
    return std::move(decoder).value();
}

// Kept beside the audio fixture, and shared like it by the test processes of the build.
std::optional<QString> behindVideo(const QString& audio, QString* error) {
    const QString path = audio + ".video.ogg";
    if (QFileInfo(path).size() > 0)
        return path;
    QTemporaryDir scratch(QFileInfo(audio).path() + "/.mux-XXXXXX");
    const QString made = scratch.filePath("muxed.ogg");
    // The video outlasts the audio; the audio packets are copied, not encoded again.
    const QStringList arguments = {
        "-v",        "error", "-y",   "-f",  "lavfi", "-i",  "testsrc=size=32x24:rate=10:duration=4",
        "-i",        audio,   "-map", "0:v", "-map",  "1:a", "-c:v",
        "libtheora", "-c:a",  "copy", made};
    QString log;
    if (!scratch.isValid() || AudioFixtures::run("ffmpeg", arguments, &log) != 0) {
        *error = "ffmpeg: " + log;
        return std::nullopt;
    }
    if (!QFile::rename(made, path) && QFileInfo(path).size() == 0) {
        *error = "could not move the file into place";
        return std::nullopt;
    }
    return path;
}

QString pathFor(const ConformanceCase& c) {
    if (c.corpusFile)
        return CorpusFiles::path(QString::fromLatin1(c.corpusFile));
    AudioFixtures::Spec spec;
    spec.format = c.fixture->format;
    spec.encoderArguments = c.fixture->encoderArguments;
    spec.sampleRate = spec.format == Format::Opus ? 48000 : spec.format == Format::Speex ? 16000 : 44100;
    spec.channels = spec.format == Format::Speex ? 1 : 2;
    spec.frames = std::int64_t(spec.sampleRate) * c.fixture->seconds;
    // Noise shows any shift in lossless samples; lossy codecs replace noise by their own, so a sweep.
    spec.signal = c.lossless ? AudioFixtures::Signal::Noise : AudioFixtures::Signal::Sweep;
    spec.amplitude = 0.3;
    QString error;
    auto path = AudioFixtures::cached(spec, &error);
    if (path && c.fixture->behindVideo)
        path = behindVideo(*path, &error);
    if (!path)
        ADD_FAILURE() << "could not make the fixture: " << error.toStdString();
    return path.value_or(QString());
}

// Positions every decoder must seek to exactly: the start, block edges of most codecs (FLAC's 4096
// samples, four of MPEG's 1152), the middle of a block, the end itself (from mid-stream), near the
// end, the last codec frame and the last sample; then the file's own, out of order so that some
// seeks go backwards.
std::vector<std::int64_t> seekTargets(const ConformanceCase& c, std::int64_t total) {
    std::vector<std::int64_t> targets = {
        0, 4096, 4608, 4608 + 777, total, total * 95 / 100, total - 1152, total - 1};
    targets.insert(targets.end(), c.seeks.begin(), c.seeks.end());
    targets.push_back(total / 3);
    targets.erase(std::remove_if(targets.begin(), targets.end(),
                                 [total](std::int64_t t) { return t < 0 || t > total; }),
                  targets.end());
    return targets;
}

class AudioDecoderConformanceTest : public ::testing::TestWithParam<ConformanceCase> {};

TEST_P(AudioDecoderConformanceTest, DecodesAndSeeksAsTheReferenceDecoderPlays) {
    const ConformanceCase& c = GetParam();
    if (c.corpusFile)
        VELMORA_REQUIRE_CORPUS();
    if (!AudioFixtures::haveProgram(ReferenceDecoding::toolName(c.reference)))
        GTEST_SKIP() << "the reference decoder " << ReferenceDecoding::toolName(c.reference).toStdString()
                     << " is not installed (tools/install-deps brings it)";
    const QString path = pathFor(c);
    ASSERT_FALSE(path.isEmpty());
    const ReferenceDecoding::Pcm reference = ReferenceDecoding::decode(c.reference, path);
    ASSERT_TRUE(reference.error.isEmpty()) << reference.error.toStdString();
    const double tolerance = c.lossless ? 0.0 : kLossyTolerance;
    const std::int64_t referenceFrames = std::int64_t(reference.samples.size()) / reference.channels;

    auto decoder = BoundedStep::run("open", [&] { return openDecoder(path); });
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->info().sampleRate, reference.sampleRate);
    ASSERT_EQ(decoder->info().channels, reference.channels);
    const int channels = reference.channels;
    const Decoded straight = BoundedStep::run("the straight decode", [&] {
        return DecodedAudio::readFrames(*decoder, kEngineBlock, referenceFrames * 2 + 100000);
    });
    EXPECT_TRUE(straight.error.isEmpty()) << straight.error.toStdString();
    const std::int64_t total = std::int64_t(straight.samples.size()) / channels;
    std::int64_t delay = 0;
    switch (c.ends) {
    case Ends::Same:
        EXPECT_EQ(total, referenceFrames);
        break;
    case Ends::ReferencePlaysPadding:
        EXPECT_LT(total, referenceFrames);
        EXPECT_EQ(total, decoder->info().totalFrames);
        break;
    case Ends::ReferenceKeepsDelay:
        delay = delayOf(SignalAnalysis::channel(straight.samples, channels, 0),
                        SignalAnalysis::channel(reference.samples, channels, 0));
        break;
    }
    // A stated length is the one that plays; a decoder may also state none.
    if (decoder->info().totalFrames >= 0) {
        EXPECT_EQ(decoder->info().totalFrames, total);
    }
    const std::vector<float> referenceFromDelay(
        reference.samples.begin() + std::min<std::ptrdiff_t>(delay * channels, reference.samples.size()),
        reference.samples.end());
    EXPECT_LE(SignalAnalysis::maxDifference(straight.samples, referenceFromDelay), tolerance);

    // The length does not depend on how much each call asks for.
    auto other = BoundedStep::run("open", [&] { return openDecoder(path); });
    ASSERT_TRUE(other);
    const Decoded oddBlocks = BoundedStep::run(
        "a decode in odd blocks", [&] { return DecodedAudio::readFrames(*other, 4093, total * 2 + 100000); });
    EXPECT_EQ(std::int64_t(oddBlocks.samples.size()) / channels, total);

    auto seeking = BoundedStep::run("open", [&] { return openDecoder(path); });
    ASSERT_TRUE(seeking);
    for (const std::int64_t target : seekTargets(c, total)) {
        SCOPED_TRACE(::testing::Message() << "seek(" << target << ") of " << total);
        const Status status = BoundedStep::run("a seek", [&] { return seeking->seek(target); });
        ASSERT_TRUE(status) << status.errorMessage().toStdString();
        EXPECT_EQ(seeking->position(), target);
        const std::int64_t expected = std::min(kSeekSpan, total - target);
        const Decoded got = BoundedStep::run(
            "a read after a seek", [&] { return DecodedAudio::readFrames(*seeking, 997, expected); });
        EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
        const std::int64_t frames = std::int64_t(got.samples.size()) / channels;
        ASSERT_GE(frames, expected);
        const std::vector<float> want(straight.samples.begin() + target * channels,
                                      straight.samples.begin() + (target + expected) * channels);
        const std::vector<float> head(got.samples.begin(), got.samples.begin() + expected * channels);
        EXPECT_LE(SignalAnalysis::maxDifference(head, want), tolerance);
        if (target == total) {
            EXPECT_EQ(frames, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, AudioDecoderConformanceTest, ::testing::ValuesIn(cases()), caseName);

// Files no reference decoder plays whole (a cut header, DST-compressed DSD, a damaged FLAC frame, a
// stream that changes its rate, an MP4 whose sample table loops): refused with a reason, or decoded
// to an end, and sought, each step in bounded time.
TEST(AudioDecoderDamagedCorpusTest, RefusesOrEndsAndSeeksInBoundedTime) {
    VELMORA_REQUIRE_CORPUS();
    for (const char* name : {"taglib/mac-390-hdr.ape", "mutagen/5644800-2ch-s01-silence-dst.dff",
                             "mutagen/52-too-short-block-size.flac", "mutagen/bad-POPM-frame.mp3",
                             "taglib/garbage.mp3", "taglib/infloop.m4a"}) {
        SCOPED_TRACE(name);
        const QString path = CorpusFiles::path(QString::fromLatin1(name));
        auto opened = BoundedStep::run("open", [&] { return AudioDecoder::open(path); });
        if (!opened) {
            EXPECT_FALSE(opened.errorMessage().isEmpty());
            continue;
        }
        AudioDecoder& decoder = *opened.value();
        const Decoded all = BoundedStep::run(
            "a decode", [&] { return DecodedAudio::readFrames(decoder, kEngineBlock, 1 << 24); });
        const std::int64_t total = std::int64_t(all.samples.size()) / decoder.info().channels;
        EXPECT_LT(total, 1 << 24);
        for (const std::int64_t target : {total / 2, std::int64_t(0)}) {
            const Status status = BoundedStep::run("a seek", [&] { return decoder.seek(target); });
            if (status)
                BoundedStep::run("a read after a seek",
                                 [&] { return DecodedAudio::readFrames(decoder, 997, kSeekSpan); });
        }
    }
}

} // namespace
