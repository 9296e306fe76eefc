/*
 * Decodes real audio files through FfmpegDecoder and compares the samples with a known source. A
 * generated WAV is encoded by the ffmpeg program to an M4A whose trim data sits in a metadata tag;
 * decoding it must give back the source's length and alignment, and a seek must land on the same
 * samples as a continuous decode. Both of those tests need ffmpeg to be runnable. A text file
 * covers the refusal of input that is not audio.
 */
#include "platform/audio/FfmpegDecoder.h"

#include "support/AudioFixtures.h"
#include "support/SignalAnalysis.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::vector<float> decodeAll(AudioDecoder& decoder) {
    std::vector<float> out;
    std::vector<float> buffer(std::size_t(1000 * decoder.info().channels));
    // The bound ends the loop even if the decoder never reports its end. A read error ends it too,
    // so callers notice a broken decode as a result that is too short.
    for (int guard = 0; guard < 1000; ++guard) {
        auto got = decoder.read(buffer.data(), 1000);
        if (!got || got.value() == 0)
            break;
        // read() counts frames, not samples: 1000 stereo frames append 2000 floats.
        out.insert(out.end(), buffer.begin(), buffer.begin() + got.value() * decoder.info().channels);
    }
    return out;
}

// iTunes-style gapless M4A: no edit list, the encoder delay and the length only in iTunSMPB.
QString makeITunesM4a(const QTemporaryDir& dir, const AudioFixtures::Spec& spec, const QString& name) {
    const auto wav = AudioFixtures::make(spec, dir.path(), name);
    if (!wav)
        return {};
    const QString m4a = dir.filePath(name + ".m4a");
    // FFmpeg's AAC encoder primes 1024 samples; 0xAC44 is the 44 100 source frames.
    QString log;
    // FFmpeg's MP4 muxer drops tags it does not know unless use_metadata_tags is set, and without
    // that flag iTunSMPB would not reach the file.
    const int code =
        AudioFixtures::run("ffmpeg",
                           {"-v", "error", "-y", "-i", *wav, "-c:a", "aac", "-b:a", "192k", "-use_editlist",
                            "0", "-movflags", "use_metadata_tags", "-metadata",
                            "iTunSMPB= 00000000 00000400 000002BC 000000000000AC44 00000000", m4a},
                           &log);
    // The ASSERT macros need a function returning void, so a failed encode is recorded here and
    // the empty path makes the caller stop.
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
    // The lag is measured near both ends: a wrong trim at the start shifts both, while samples
    // lost or repeated midway shift the second alone.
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
    // Forward, back to the start, then forward again, all on one decoder. The last window ends at
    // frame 42000, inside the 44100 of the source.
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
    file.write(QByteArray("plain words that are not any audio format at all\n").repeated(200));
    file.close();
    auto decoder = FfmpegDecoder::open(file.fileName());
    EXPECT_FALSE(decoder);
    EXPECT_FALSE(decoder.errorMessage().isEmpty());
}

} // namespace
