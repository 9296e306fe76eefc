/*
 * Checks the FFmpeg decoder for exact lengths, gapless trimming and sample-accurate seeks. Inputs
 * are made on the spot (an M4A by the ffmpeg program, a DSF file byte by byte) or come from a
 * corpus of existing files. The seek tests share one pattern: one decoder plays the file straight
 * through, a second one seeks, and the window it reads must match the same frames of the first.
 * Tolerances differ by codec, down to zero for the lossless corpus files.
 */
#include "audio/decoders/FfmpegDecoder.h"

#include "support/AudioFixtures.h"
#include "support/CorpusFiles.h"
#include "support/SignalAnalysis.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Plays to the end or to an error, at most maxBlocks reads of up to 1000 frames, so a decoder that
// never ends cannot hang the test. Samples stay interleaved, and the vector's size divided by the
// channel count gives the frames.
std::vector<float> decodeAll(AudioDecoder& decoder, int maxBlocks = 1000) {
    std::vector<float> out;
    std::vector<float> buffer(std::size_t(1000 * decoder.info().channels));
    for (int guard = 0; guard < maxBlocks; ++guard) {
        auto got = decoder.read(buffer.data(), 1000);
        if (!got || got.value() == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got.value() * decoder.info().channels);
    }
    return out;
}

// iTunes-style gapless M4A: no edit list, the encoder delay and the length only in iTunSMPB.
QString makeITunesM4a(const QTemporaryDir& dir, const AudioFixtures::Spec& spec, const QString& name) {
    // The WAV stays in the directory as name + ".wav", where a test can open it again as the
    // reference. The tag below is fixed text, so the spec has to keep 44,100 frames for its length
    // field to be true.
    const auto wav = AudioFixtures::make(spec, dir.path(), name);
    if (!wav)
        return {};
    const QString m4a = dir.filePath(name + ".m4a");
    // FFmpeg's AAC encoder primes 1024 samples; 0xAC44 is the 44 100 source frames.
    QString log;
    // Switching the edit list off leaves the tag as the source of the trim, and use_metadata_tags
    // lets the MP4 muxer write a key it does not know. In the tag 0x400 is the 1024 samples of
    // delay.
    const int code =
        AudioFixtures::run("ffmpeg",
                           {"-v", "error", "-y", "-i", *wav, "-c:a", "aac", "-b:a", "192k", "-use_editlist",
                            "0", "-movflags", "use_metadata_tags", "-metadata",
                            "iTunSMPB= 00000000 00000400 000002BC 000000000000AC44 00000000", m4a},
                           &log);
    // ASSERT macros need a function returning void, so a failure is recorded here and the empty
    // string tells the caller to stop.
    EXPECT_EQ(code, 0) << log.toStdString();
    return code == 0 ? m4a : QString();
}

AudioFixtures::Spec sourceSpec(AudioFixtures::Signal signal) {
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Wav;
    spec.signal = signal;
    spec.amplitude = 0.3;
    return spec;
}

TEST(FfmpegDecoderTest, TrimsAacByITunSMPBWhenThereIsNoEditList) {
    QTemporaryDir dir;
    // Noise resembles itself at a single lag, so the alignment found below is unambiguous; a
    // steady tone would match again after every period.
    const auto spec = sourceSpec(AudioFixtures::Signal::Noise);
    const QString m4a = makeITunesM4a(dir, spec, "noise");
    ASSERT_FALSE(m4a.isEmpty());
    auto decoder = FfmpegDecoder::open(m4a);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    EXPECT_EQ(decoder.value()->info().totalFrames, spec.frames);
    const auto decoded = decodeAll(*decoder.value());
    EXPECT_EQ(std::int64_t(decoded.size()) / 2, spec.frames);

    auto source = FfmpegDecoder::open(dir.filePath("noise.wav"));
    ASSERT_TRUE(source);
    const auto reference = SignalAnalysis::channel(decodeAll(*source.value()), 2, 0);
    const auto left = SignalAnalysis::channel(decoded, 2, 0);
    // Alignment is checked at the start and again 5000 frames before the end. An untrimmed encoder
    // delay would show up as a shift of 1024 frames, and lost or repeated frames in between as a
    // shift at the second place.
    EXPECT_EQ(SignalAnalysis::bestLag(reference, left, 0, 4096, 1500), 0);
    EXPECT_EQ(SignalAnalysis::bestLag(reference, left, spec.frames - 5000, 4096, 1500), 0);
}

TEST(FfmpegDecoderTest, SeeksFromTheITunSMPBTrimmedStart) {
    QTemporaryDir dir;
    // Tonal: AAC's noise substitution would make every decode of noise differ.
    const QString m4a = makeITunesM4a(dir, sourceSpec(AudioFixtures::Signal::Sweep), "sweep");
    ASSERT_FALSE(m4a.isEmpty());
    auto continuous = FfmpegDecoder::open(m4a);
    auto seeking = FfmpegDecoder::open(m4a);
    ASSERT_TRUE(continuous && seeking);
    const auto decoded = decodeAll(*continuous.value());
    // Forward, back to the very start, then forward again on the same decoder. The last window
    // ends at frame 42,000, inside the 44,100 of the source.
    for (const std::int64_t target : {20000, 0, 40000}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(seeking.value()->seek(target));
        std::vector<float> window(2000 * 2);
        ASSERT_EQ(seeking.value()->read(window.data(), 2000).value(), 2000);
        const std::vector<float> want(decoded.begin() + target * 2, decoded.begin() + (target + 2000) * 2);
        EXPECT_LE(SignalAnalysis::maxDifference(window, want), 1e-3);
    }
}

TEST(FfmpegDecoderTest, RefusesWhatItCanOnlyGuessAt) {
    QTemporaryDir dir;
    QFile file(dir.filePath("text.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text makes 9,800 bytes, so the refusal has to come from the content and not from an
    // empty or tiny file.
    file.write(QByteArray("plain words that are not any audio format at all\n").repeated(200));
    file.close();
    auto decoder = FfmpegDecoder::open(file.fileName());
    EXPECT_FALSE(decoder);
    EXPECT_FALSE(decoder.errorMessage().isEmpty());
}

// A DSF file (Sony's DSD container), written here: no encoder makes DSD. The bitstream is a
// first-order sigma-delta modulation of a sine, LSB first, in blocks of 4096 bytes per channel.
QString writeDsf(const QString& path, double frequency, double seconds) {
    // 64 times 44,100: one-bit samples per second and channel.
    constexpr int kRate = 2822400;
    constexpr int kChannels = 2;
    constexpr int kBlock = 4096;
    const auto bits = std::int64_t(seconds * kRate);
    // Rounded up to whole blocks, because each channel's data is stored in full ones. For 0.25 s,
    // 705,600 bits are 88,200 bytes, which need 22 blocks or 90,112 bytes; the 1,912 bytes left
    // over keep the silence pattern.
    const std::int64_t blocks = (bits / 8 + kBlock - 1) / kBlock;
    std::vector<QByteArray> channels(kChannels,
                                     QByteArray(int(blocks * kBlock), char(0x69))); // 0x69: DSD silence
    for (int c = 0; c < kChannels; ++c) {
        double integrator = 0;
        for (std::int64_t i = 0; i < bits; ++i) {
            const double x = 0.5 * std::sin(2 * M_PI * frequency * double(i) / kRate);
            const bool one = integrator >= 0;
            // The bit sent out is fed back as +1 or -1, so the integrator holds the error so far
            // and the share of ones follows the input. With an input near 0 it goes 0, -1, 0 and
            // the bits alternate; an input of 0.5 settles at three ones in four.
            integrator += x - (one ? 1.0 : -1.0);
            char& byte = channels[std::size_t(c)][int(i / 8)];
            // The array starts out filled with the silence pattern, and bits are only ever set
            // below, so a byte must be cleared before its first bit.
            if (i % 8 == 0)
                byte = 0;
            if (one)
                byte = char(byte | (1 << (i % 8)));
        }
    }
    // These copy the value as it lies in memory. DSF fields are little-endian, so the writer
    // relies on a little-endian host.
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [](quint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    const quint64 dataBytes = quint64(blocks * kBlock * kChannels);
    // The total covers the three headers, 28 + 52 + 12 bytes, and the audio: 180,316 bytes for
    // 0.25 s. The last field is 0 because no metadata block follows.
    QByteArray file = "DSD " + u64(28) + u64(28 + 52 + 12 + dataBytes) + u64(0);
    file += "fmt " + u64(52) + u32(1) + u32(0) + u32(2) + u32(kChannels) + u32(kRate) + u32(1) +
            u64(quint64(bits)) + u32(kBlock) + u32(0);
    // The chunk size counts its own 12-byte header as well as the audio.
    file += "data" + u64(12 + dataBytes);
    // Channels alternate by whole blocks, not by byte or bit: 4096 bytes of the first, 4096 of the
    // second, and so on.
    for (std::int64_t b = 0; b < blocks; ++b) {
        for (int c = 0; c < kChannels; ++c)
            file += channels[std::size_t(c)].mid(int(b * kBlock), kBlock);
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        return {};
    return path;
}

TEST(FfmpegDecoderTest, DecodesDsdToPcmAndSeeksExactly) {
    QTemporaryDir dir;
    const QString path = writeDsf(dir.filePath("tone.dsf"), 1000, 0.25);
    ASSERT_FALSE(path.isEmpty());
    auto decoder = AudioDecoder::open(path);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    const AudioStreamInfo& info = decoder.value()->info();
    EXPECT_EQ(info.formatName.toStdString(), "DSD");
    // One PCM frame comes out for each byte of eight DSD bits, which gives 352,800 Hz.
    EXPECT_EQ(info.sampleRate, 2822400 / 8);
    EXPECT_EQ(info.channels, 2);
    // The tolerance admits the padding of the last block: 90,112 frames last about 0.255 s.
    EXPECT_NEAR(info.duration, 0.25, 0.02);
    const auto decoded = decodeAll(*decoder.value());
    const auto left = SignalAnalysis::channel(decoded, 2, 0);
    // The 88,200 bytes of signal give about as many frames, so the range used below lies within
    // the tone and before the padding.
    ASSERT_GT(left.size(), 80000u);
    // Past the decimation filter's start-up, and smoothed: a first-order modulator leaves much
    // noise above the audio band, which would cross zero far more often than the tone.
    std::vector<float> steady;
    // A moving average over 64 frames, about 0.18 ms, hardly weakens a 1 kHz tone whose period is
    // 353 frames. Starting at 2000 also keeps left[i - k] in range, the lowest index being 1937.
    for (std::size_t i = 2000; i < 80000; ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < 64; ++k)
            sum += left[i - k];
        steady.push_back(sum / 64);
    }
    EXPECT_NEAR(SignalAnalysis::frequency(steady, info.sampleRate), 1000, 5);
    EXPECT_GT(SignalAnalysis::sineAmplitude(steady), 0.1);

    auto seeking = AudioDecoder::open(path);
    ASSERT_TRUE(seeking);
    // Target 7 is both a backward seek and so close to the start that the filter's start-up must
    // be reproduced too.
    for (const std::int64_t target : {40000, 7, 60000}) {
        SCOPED_TRACE(target);
        const Status sought = seeking.value()->seek(target);
        ASSERT_TRUE(sought) << sought.errorMessage().toStdString();
        std::vector<float> window(1000 * 2);
        ASSERT_EQ(seeking.value()->read(window.data(), 1000).value(), 1000);
        const std::vector<float> want(decoded.begin() + target * 2, decoded.begin() + (target + 1000) * 2);
        EXPECT_LE(SignalAnalysis::maxDifference(window, want), 1e-6);
    }
}

// Files of other programs whose length or seeks once came out wrong, with the frames ffmpeg's own
// decode gives (for Monkey's Audio and WMA Lossless bit for bit the source's).
struct CorpusCase {
    const char* file;
    std::int64_t frames;
    bool lossless;
    std::vector<std::int64_t> seeks;
};

// INDEX 01 00:01:37 of a CUE sheet, in CD frames of 588 samples: a sub-track starts with this seek.
constexpr std::int64_t kCueTrackStart = (1 * 75 + 37) * 588;

class FfmpegCorpusTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(FfmpegCorpusTest, StatesTheLengthItPlaysAndSeeksToTheExactSample) {
    VELMORA_REQUIRE_CORPUS();
    const CorpusCase& c = GetParam();
    const QString path = CorpusFiles::path(QString::fromLatin1(c.file));
    auto straight = AudioDecoder::open(path);
    ASSERT_TRUE(straight) << straight.errorMessage().toStdString();
    AudioDecoder& decoder = *straight.value();
    const int channels = decoder.info().channels;
    // Twice the default bound, which leaves room if reads come back short: the longest file in the
    // list has 359,424 frames.
    const std::vector<float> whole = decodeAll(decoder, 2000);
    ASSERT_EQ(std::int64_t(whole.size()) / channels, c.frames);
    // A length the container cannot name to the sample is left unstated rather than cut at.
    if (decoder.info().totalFrames >= 0) {
        EXPECT_EQ(decoder.info().totalFrames, c.frames);
    }

    // A second decoder, so that its first seek starts from a freshly opened file and not from one
    // played to its end.
    auto seeking = AudioDecoder::open(path);
    ASSERT_TRUE(seeking);
    constexpr std::int64_t kSpan = 3000;
    for (const std::int64_t target : c.seeks) {
        SCOPED_TRACE(target);
        const Status sought = seeking.value()->seek(target);
        ASSERT_TRUE(sought) << sought.errorMessage().toStdString();
        EXPECT_EQ(seeking.value()->position(), target);
        // Targets near the end leave less than a full span: 162,464 of 162,496 leaves 32 frames,
        // and the last frame of an APE file leaves 1. The read must still deliver them in one
        // call.
        const std::int64_t span = std::min(kSpan, c.frames - target);
        std::vector<float> got(std::size_t(span * channels));
        auto read = seeking.value()->read(got.data(), span);
        ASSERT_TRUE(read) << read.errorMessage().toStdString();
        ASSERT_EQ(read.value(), span);
        const std::vector<float> want(whole.begin() + target * channels,
                                      whole.begin() + (target + span) * channels);
        EXPECT_LE(SignalAnalysis::maxDifference(got, want), c.lossless ? 0.0 : 1e-4);
    }
}

std::vector<std::int64_t> apeSeeks() {
    // Where seeks once landed thousands of frames early, out of order so some go back.
    return {15655, 120549, 52181, kCueTrackStart, 0, 156556 - 1};
}

// For the two WMA files the first target is the frame where a length in whole milliseconds would
// stop, so the window read there is exactly the tail that such a cut would lose.
INSTANTIATE_TEST_SUITE_P(
    Files, FfmpegCorpusTest,
    ::testing::Values(CorpusCase{"taglib/mac-399.ape", 156556, true, apeSeeks()},
                      CorpusCase{"taglib/mac-399-tagged.ape", 156556, true, apeSeeks()},
                      CorpusCase{"taglib/mac-399-id3v2.ape", 156556, true, apeSeeks()},
                      // ASF counts milliseconds: 3,684 ms would cut 32 frames, 3,549 ms 45.
                      CorpusCase{"mutagen/silence-3.wma", 162496, true, {162464, 81000}},
                      CorpusCase{"taglib/lossless.wma", 156556, true, {156511, 1000, 100000}},
                      // AAC in MP4 with neither an edit list nor iTunSMPB.
                      CorpusCase{"mutagen/no-tags.m4a", 162816, false, {162000, 50000}},
                      CorpusCase{"mutagen/has-tags.m4a", 162816, false, {162000}},
                      CorpusCase{"mutagen/covr-with-name.m4a", 162816, false, {162000}},
                      CorpusCase{"mutagen/no-tags.3g2", 359424, false, {359000, 100000}}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here and needs unique names.
        // "taglib/mac-399.ape" becomes "mac_399_ape"; since the directory is dropped, two files of
        // the same name in different directories would clash.
        QString name = QFileInfo(QString::fromLatin1(info.param.file)).fileName();
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        return name.toStdString();
    });

} // namespace
