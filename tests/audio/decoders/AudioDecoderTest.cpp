/*
 * Runs the decoders over one-second files generated in 14 formats and checks what they report,
 * decode, seek to and refuse. Each row of a format table becomes a spec, the spec becomes a cached
 * file, and the opened decoder is measured against the spec, a WAV of the same signal or a second
 * decoder on the same file. The damage tests reuse that table and cut or corrupt copies in a
 * temporary directory, so the shared cached files stay untouched. Helpers that return a value
 * record failures without stopping, so each test must assert on the decoder before using it.
 */
#include "audio/decoders/AudioDecoder.h"

#include "support/AudioFixtures.h"
#include "support/DecodedAudio.h"
#include "support/SignalAnalysis.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using AudioFixtures::Format;
using AudioFixtures::Signal;

// How exactly a format keeps the source length.
enum class Length {
    Exact,     // the decoded frame count is the source's
    Container, // what the container declares (edit list / iTunSMPB), within a few frames of the source
    Estimate,  // the container only knows the duration roughly
};

// The rows of formatCases() fill these members by position, so reordering them silently changes
// the meaning of the table. A new member fits best at the end with a default, as
// frequencyTolerance does: only the Speex row overrides it.
struct FormatCase {
    Format format;
    int sampleRate;
    int channels;
    int bitDepth;     // of the source and, for lossless formats, of the file
    const char* name; // formatName the decoder reports
    Length length;
    bool lossless;
    double seekTolerance;   // largest sample difference between seek-then-decode and continuous decode
    int alignmentTolerance; // samples the lossy signal may be shifted by against the source; -1 unchecked
    // A share of the source tone's frequency: at 0.005 a 1000 Hz tone may measure 995 to 1005 Hz,
    // at Speex's 0.02 980 to 1020 Hz.
    double frequencyTolerance = 0.005; // relative
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << AudioFixtures::formatName(c.format).toStdString();
}

// GoogleTest allows only letters, digits and underscores in a parameter's name, so spaces are
// removed: "Ogg FLAC" would become "OggFLAC".
std::string caseName(const ::testing::TestParamInfo<FormatCase>& info) {
    QString name = AudioFixtures::formatName(info.param.format);
    name.remove(' ');
    return name.toStdString();
}

// Length of each source: 44100 frames at 44.1 kHz, 16000 for Speex. The seek test needs more than
// 4000 frames, so it cannot be shortened much.
constexpr std::int64_t kSeconds = 1;

// The table is static, so the returned reference stays valid for the test registration, the damage
// cases and the Unicode test that share it.
const std::vector<FormatCase>& formatCases() {
    static const std::vector<FormatCase> cases = {
        {Format::Wav, 44100, 2, 16, "WAV", Length::Exact, true, 0, 0},
        {Format::Aiff, 44100, 2, 24, "AIFF", Length::Exact, true, 0, 0},
        {Format::Flac, 44100, 2, 16, "FLAC", Length::Exact, true, 0, 0},
        {Format::OggFlac, 48000, 1, 24, "Ogg FLAC", Length::Exact, true, 0, 0},
        {Format::Mp3, 44100, 2, 16, "MP3", Length::Exact, false, 0, 0},
        {Format::Vorbis, 44100, 2, 16, "Vorbis", Length::Exact, false, 0, 0},
        // Opus promises that decoder state after a seek converges on that of continuous decoding, not
        // that it equals it (with our half-second run-in it does here).
        {Format::Opus, 48000, 2, 16, "Opus", Length::Exact, false, 1e-4, 0},
        {Format::WavPack, 44100, 2, 16, "WavPack", Length::Exact, true, 0, 0},
        {Format::Musepack, 44100, 2, 16, "Musepack", Length::Exact, false, 0, 0},
        // A speech codec: its pitch quantiser moves a pure tone by up to a few hertz.
        {Format::Speex, 16000, 1, 16, "Speex", Length::Exact, false, 0, 0, 0.02},
        {Format::Tta, 44100, 2, 16, "TTA", Length::Exact, true, 0, 0},
        {Format::Alac, 44100, 2, 24, "ALAC", Length::Exact, true, 0, 0},
        // AAC's noise substitution draws from a generator whose state a seek cannot restore.
        {Format::Aac, 44100, 2, 16, "AAC", Length::Container, false, 1e-4, 0},
        // FFmpeg's WMA encoder neither marks its delay nor keeps the end: length and shift unchecked.
        {Format::Wma, 44100, 2, 16, "WMA", Length::Estimate, false, 0, -1},
    };
    return cases;
}

// Frequency and amplitude keep the defaults of Spec. Tests that measure them read them back from
// the spec rather than repeat the numbers.
AudioFixtures::Spec specFor(const FormatCase& c, Signal signal) {
    AudioFixtures::Spec spec;
    spec.format = c.format;
    spec.sampleRate = c.sampleRate;
    spec.channels = c.channels;
    spec.bitDepth = c.bitDepth;
    spec.frames = kSeconds * c.sampleRate;
    spec.signal = signal;
    return spec;
}

// A fatal assertion needs a void function, so a failure is only recorded here and an empty path
// returned. The test goes on until one of its own assertions stops it.
QString fixture(const AudioFixtures::Spec& spec) {
    QString error;
    const auto path = AudioFixtures::cached(spec, &error);
    if (!path)
        ADD_FAILURE() << "could not make the fixture: " << error.toStdString();
    return path.value_or(QString());
}

// Returns null after recording the failure, so callers must assert on the pointer before they
// dereference it.
std::unique_ptr<AudioDecoder> openOrFail(const QString& path) {
    auto decoder = AudioDecoder::open(path);
    if (!decoder) {
        ADD_FAILURE() << decoder.errorMessage().toStdString();
        return nullptr;
    }
    return std::move(decoder).value();
}

using Decoded = DecodedAudio::Read;

// Reads to the end in blocks of an odd size, so block edges fall anywhere in the codec's frames.
// `limit` bounds the work so a decoder that never ends fails the test instead of hanging it.
Decoded decodeAll(AudioDecoder& decoder, std::int64_t limit, std::int64_t block = 997) {
    // The extra frame lets a decoder that runs past `limit` show a count above it, which the
    // damage test's upper bound can then catch.
    return DecodedAudio::readFrames(decoder, block, limit + 1);
}

// Gathers up to `frames` interleaved frames, since one read may deliver fewer than asked. An error
// and the end of the stream both just stop the loop, so callers must check the size of the result
// to notice either.
std::vector<float> readFrames(AudioDecoder& decoder, std::int64_t frames) {
    std::vector<float> out(std::size_t(frames * decoder.info().channels));
    std::int64_t done = 0;
    while (done < frames) {
        // Reads count frames but the buffer counts samples: after 100 stereo frames the next one
        // goes to offset 200.
        auto got = decoder.read(out.data() + done * decoder.info().channels, frames - done);
        if (!got || got.value() == 0)
            break;
        done += got.value();
    }
    out.resize(std::size_t(done * decoder.info().channels));
    return out;
}

class DecoderFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecoderFormatTest, ReportsTheStreamProperties) {
    const FormatCase& c = GetParam();
    auto decoder = openOrFail(fixture(specFor(c, Signal::Sine)));
    ASSERT_TRUE(decoder);
    const AudioStreamInfo& info = decoder->info();
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_EQ(info.channels, c.channels);
    // Lossy formats have no bit depth of their own and must report 0, not the depth of the source.
    EXPECT_EQ(info.bitDepth, c.lossless ? c.bitDepth : 0);
    EXPECT_EQ(info.formatName.toStdString(), c.name);
    // 0.05 s is 2205 frames at 44.1 kHz, loose enough for a container that only estimates its
    // duration. The frame count below is held to 4 frames.
    EXPECT_NEAR(info.duration, double(kSeconds), 0.05);
    if (c.length != Length::Estimate) {
        EXPECT_NEAR(double(info.totalFrames), double(kSeconds * c.sampleRate), 4.0);
    }
    // In kbit/s: 16 bits at 44100 Hz in stereo give 1411.2. Uncompressed formats must report this
    // rounded down, 1411, and compressed lossless ones may exceed it by at most a tenth.
    const double pcmBitrate = double(c.bitDepth) * c.sampleRate * c.channels / 1000;
    if (c.format == Format::Wav || c.format == Format::Aiff) {
        EXPECT_EQ(double(info.bitrate), std::floor(pcmBitrate));
    } else if (c.lossless) {
        EXPECT_GT(info.bitrate, 0);
        EXPECT_LT(double(info.bitrate), pcmBitrate * 1.1);
    } else {
        EXPECT_GT(info.bitrate, 16);
        EXPECT_LT(info.bitrate, 400);
    }
    // Whatever opening has to read from the file, it must not consume frames.
    EXPECT_EQ(decoder->position(), 0);
}

TEST_P(DecoderFormatTest, DecodesTheExactLengthAndTheSourceSignal) {
    const FormatCase& c = GetParam();
    const AudioFixtures::Spec spec = specFor(c, Signal::Sine);
    auto decoder = openOrFail(fixture(spec));
    ASSERT_TRUE(decoder);
    // Four times the source length is far more than a correct decode needs, yet it still bounds a
    // decoder that never ends.
    const Decoded decoded = decodeAll(*decoder, spec.frames * 4);
    EXPECT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
    const auto frames = std::int64_t(decoded.samples.size()) / c.channels;
    switch (c.length) {
    case Length::Exact:
        EXPECT_EQ(frames, spec.frames);
        break;
    case Length::Container:
        EXPECT_NEAR(double(frames), double(spec.frames), 4.0);
        break;
    case Length::Estimate:
        EXPECT_NEAR(double(frames), double(spec.frames), 0.05 * spec.frames);
        break;
    }
    // The stated length must match what was really decoded, even where it may differ slightly from
    // the source.
    if (c.length != Length::Estimate) {
        EXPECT_EQ(frames, decoder->info().totalFrames);
    }
    EXPECT_EQ(decoder->position(), frames);

    // Each channel is measured alone, so a silent or distorted one cannot hide behind a good one.
    for (int ch = 0; ch < c.channels; ++ch) {
        const auto mono = SignalAnalysis::channel(decoded.samples, c.channels, ch);
        EXPECT_NEAR(SignalAnalysis::frequency(mono, c.sampleRate), spec.frequency,
                    spec.frequency * c.frequencyTolerance);
        EXPECT_NEAR(SignalAnalysis::sineAmplitude(mono), spec.amplitude, c.lossless ? 0.002 : 0.03);
    }
}

// Lossless output must equal the source bit for bit. Lossy output cannot, so its shift is measured
// by correlating it with the source.
TEST_P(DecoderFormatTest, LosslessDecodingEqualsTheSourceAndLossyIsNotShifted) {
    const FormatCase& c = GetParam();
    if (c.format == Format::Wav)
        GTEST_SKIP() << "the reference itself";
    if (c.alignmentTolerance < 0)
        GTEST_SKIP() << "the encoder does not mark its delay";
    // Noise has one clear correlation peak, where a sine would match every period.
    AudioFixtures::Spec spec = specFor(c, Signal::Noise);
    spec.amplitude = 0.3;
    auto decoder = openOrFail(fixture(spec));
    // Only the format changes, so the reference keeps the rate, channels, bit depth and signal:
    // the 24-bit AIFF case is compared with a 24-bit WAV.
    spec.format = Format::Wav;
    auto reference = openOrFail(fixture(spec));
    ASSERT_TRUE(decoder && reference);
    const Decoded decoded = decodeAll(*decoder, spec.frames * 4);
    const Decoded source = decodeAll(*reference, spec.frames * 4);
    ASSERT_EQ(source.samples.size(), std::size_t(spec.frames * c.channels));
    if (c.lossless) {
        ASSERT_EQ(decoded.samples.size(), source.samples.size());
        EXPECT_EQ(SignalAnalysis::maxDifference(decoded.samples, source.samples), 0.0);
        return;
    }
    const auto decodedMono = SignalAnalysis::channel(decoded.samples, c.channels, 0);
    const auto sourceMono = SignalAnalysis::channel(source.samples, c.channels, 0);
    // Checked at the start and in the middle, at frames 0 and 22050 for 44.1 kHz, so a shift that
    // arises only later in the stream shows too.
    for (const std::int64_t from : {std::int64_t(0), spec.frames / 2}) {
        const int lag = SignalAnalysis::bestLag(sourceMono, decodedMono, from, 4096, 1200);
        EXPECT_LE(std::abs(lag), c.alignmentTolerance) << "at " << from;
    }
}

TEST_P(DecoderFormatTest, SeekingGivesTheSamplesOfContinuousDecoding) {
    const FormatCase& c = GetParam();
    // Lossy encoders replace noise by synthetic noise (AAC's PNS) that differs on every decode; a sweep
    // is tonal and still shows any shift.
    const AudioFixtures::Spec spec = specFor(c, c.lossless ? Signal::Noise : Signal::Sweep);
    auto continuous = openOrFail(fixture(spec));
    auto seeking = openOrFail(fixture(spec));
    ASSERT_TRUE(continuous && seeking);
    const Decoded all = decodeAll(*continuous, spec.frames * 4);
    const std::int64_t total = std::int64_t(all.samples.size()) / c.channels;
    // Keeps every target below within the stream, total - kSpan included.
    ASSERT_GT(total, 4000);
    constexpr std::int64_t kSpan = 1500;
    // Backwards and forwards, near the start, mid-frame, and at the very end.
    const std::int64_t targets[] = {total / 2,     1,    12345 % total, total - 100, 0, total / 3 + 7,
                                    total - kSpan, total};
    // One decoder serves all the targets, so each seek starts from wherever the previous read
    // stopped. With 44100 frames they are 22050, 1, 12345, 44000, 0, 14707, 42600 and 44100.
    for (const std::int64_t target : targets) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(seeking->seek(target)) << seeking->seek(target).errorMessage().toStdString();
        EXPECT_EQ(seeking->position(), target);
        const auto got = readFrames(*seeking, kSpan);
        // Shorter near the end: 100 frames from total - 100, and none from total, which is still a
        // valid position to seek to.
        const std::int64_t expected = std::min(kSpan, total - target);
        ASSERT_EQ(std::int64_t(got.size()), expected * c.channels);
        const std::vector<float> want(all.samples.begin() + target * c.channels,
                                      all.samples.begin() + (target + expected) * c.channels);
        EXPECT_LE(SignalAnalysis::maxDifference(got, want), c.seekTolerance);
        EXPECT_EQ(seeking->position(), target + expected);
    }
    // The end itself was accepted above; one frame beyond it, or any negative position, must be
    // refused.
    EXPECT_FALSE(seeking->seek(total + 1));
    EXPECT_FALSE(seeking->seek(-1));
}

TEST_P(DecoderFormatTest, ReadsPlanarFrames) {
    const FormatCase& c = GetParam();
    const QString path = fixture(specFor(c, Signal::Noise));
    auto interleaved = openOrFail(path);
    auto planar = openOrFail(path);
    ASSERT_TRUE(interleaved && planar);
    constexpr std::int64_t kFrames = 3000;
    const auto expected = readFrames(*interleaved, kFrames);
    std::vector<std::vector<float>> channels(std::size_t(c.channels), std::vector<float>(kFrames));
    std::vector<float*> pointers;
    for (auto& ch : channels)
        pointers.push_back(ch.data());
    // Unlike readFrames, which loops, this is a single call, and it must deliver as many frames as
    // the loop gathered.
    auto got = planar->readPlanar(pointers.data(), kFrames);
    ASSERT_TRUE(got);
    ASSERT_EQ(got.value() * c.channels, std::int64_t(expected.size()));
    // In interleaved order channel ch of frame i lies at i * channels + ch, so frame 5 of the
    // right channel in stereo is sample 11.
    for (std::int64_t i = 0; i < got.value(); ++i) {
        for (int ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ(channels[std::size_t(ch)][std::size_t(i)], expected[std::size_t(i * c.channels + ch)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecoderFormatTest, ::testing::ValuesIn(formatCases()), caseName);

// Damaged files: made from a good file of each format at test time.
enum class Damage { Truncated, HeaderOnly, GarbageAfterMagic, WrongExtension };

struct DamageCase {
    FormatCase format;
    Damage damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    PrintTo(c.format, os);
}

// kNames is indexed by the value of Damage, so it must keep the order of the enum.
std::string damageName(const ::testing::TestParamInfo<DamageCase>& info) {
    static const char* const kNames[] = {"Truncated", "HeaderOnly", "GarbageAfterMagic", "WrongExtension"};
    return caseName({info.param.format, info.index}) + "_" + kNames[int(info.param.damage)];
}

// Pairs each format with each kind of damage, 14 x 4 = 56 cases. The kinds are listed by hand, so
// a new one must be added here, in kNames and in the test's switch.
std::vector<DamageCase> damageCases() {
    std::vector<DamageCase> cases;
    for (const FormatCase& f : formatCases()) {
        for (Damage d :
             {Damage::Truncated, Damage::HeaderOnly, Damage::GarbageAfterMagic, Damage::WrongExtension})
            cases.push_back({f, d});
    }
    return cases;
}

// A file that cannot be opened gives an empty array, which the size check in the damage test then
// catches.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the path so that calls can stand inside an initialiser. The QFile closes on return, so
// the bytes are written out before a decoder opens the file.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

// The fixed seed gives the same bytes on every run, so a failure can be reproduced.
QByteArray garbage(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {
protected:
    // GoogleTest builds a new fixture object for each test, so each case has its own directory,
    // removed when the case ends.
    QTemporaryDir dir_;
};

TEST_P(DamagedFileTest, GivesAClearErrorOrDecodesWhatIsThere) {
    const DamageCase& c = GetParam();
    const AudioFixtures::Spec spec = specFor(c.format, Signal::Sine);
    const QString good = fixture(spec);
    const QByteArray bytes = readFile(good);
    // Also stops the test when the good file could not be read, and ensures that 64 bytes or half
    // the file is a real cut.
    ASSERT_GT(bytes.size(), 1000);
    const QString ext = AudioFixtures::extension(c.format.format);
    QString path;
    switch (c.damage) {
    case Damage::Truncated:
        path = writeFile(dir_.filePath("cut." + ext), bytes.left(bytes.size() / 2));
        break;
    case Damage::HeaderOnly:
        path = writeFile(dir_.filePath("head." + ext), bytes.left(64));
        break;
    case Damage::GarbageAfterMagic:
        // Keeps the first four bytes and follows them with as much noise as the good file is long,
        // so recognising the start is not enough to decode the rest.
        path = writeFile(dir_.filePath("junk." + ext), bytes.left(4) + garbage(bytes.size(), 7));
        break;
    case Damage::WrongExtension:
        // The bytes stay intact and only the name misleads: an MP3 is called .flac, everything
        // else .mp3.
        path = writeFile(dir_.filePath(ext == "mp3" ? "named.flac" : "named.mp3"), bytes);
        break;
    }
    auto decoder = AudioDecoder::open(path);
    // The content must decide the decoder, not the extension, so the file opens, reports its real
    // format and decodes to the same samples as under its proper name.
    if (c.damage == Damage::WrongExtension) {
        ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
        EXPECT_EQ(decoder.value()->info().formatName.toStdString(), c.format.name);
        const Decoded decoded = decodeAll(*decoder.value(), spec.frames * 4);
        EXPECT_TRUE(decoded.error.isEmpty()) << decoded.error.toStdString();
        auto named = openOrFail(good);
        ASSERT_TRUE(named);
        EXPECT_EQ(decoded.samples, decodeAll(*named, spec.frames * 4).samples);
        return;
    }
    // Refusing a damaged file is a valid outcome, provided that the message names the file.
    if (!decoder) {
        EXPECT_TRUE(decoder.errorMessage().contains(QFileInfo(path).fileName()))
            << decoder.errorMessage().toStdString();
        return;
    }
    // Opened: decoding must end, within the length the header claims, and a short file must say so.
    const Decoded decoded = decodeAll(*decoder.value(), spec.frames * 4);
    const auto frames = std::int64_t(decoded.samples.size()) / decoder.value()->info().channels;
    EXPECT_LE(frames, spec.frames * 4);
    const std::int64_t declared = decoder.value()->info().totalFrames;
    // Only lossless formats must report an error when they end before the declared length. A
    // declared length of zero or less states nothing to compare with.
    if (declared > 0 && frames < declared && c.format.lossless) {
        EXPECT_FALSE(decoded.error.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedFileTest, ::testing::ValuesIn(damageCases()), damageName);

TEST(AudioDecoderOpenTest, RefusesMissingEmptyAndUnknownFiles) {
    // Declared before the table, whose initialisers write files into it, and removed with its
    // contents when the test ends.
    QTemporaryDir dir;
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {dir.filePath("missing.flac"), "does not exist"},
        {writeFile(dir.filePath("empty.flac"), {}), "empty"},
        {writeFile(dir.filePath("empty.mp3"), {}), "empty"},
        {dir.path(), "not a file"},
        {writeFile(dir.filePath("noise.flac"), garbage(20000, 3)), ""},
        {writeFile(dir.filePath("noise.unknownext"), garbage(20000, 5)), ""},
        {writeFile(dir.filePath("text.wav"), QByteArray("just some text, not audio\n").repeated(100)), ""},
    };
    for (const auto& c : cases) {
        auto decoder = AudioDecoder::open(c.path);
        ASSERT_FALSE(decoder) << c.path.toStdString();
        EXPECT_TRUE(decoder.errorMessage().contains(QFileInfo(c.path).fileName()))
            << decoder.errorMessage().toStdString();
        EXPECT_TRUE(decoder.errorMessage().contains(c.reason)) << decoder.errorMessage().toStdString();
    }
}

// Every library gets the path in the file system's encoding, whatever the characters.
TEST(AudioDecoderOpenTest, OpensEveryFormatUnderAUnicodeName) {
    QTemporaryDir dir;
    for (const FormatCase& c : formatCases()) {
        const QString source = fixture(specFor(c, Signal::Sine));
        // The format's number keeps the names distinct where formats share an extension;
        // QFile::copy does not overwrite an existing file and would fail.
        const QString path = dir.filePath(QStringLiteral("Ünïcødé 音楽 – %1.%2")
                                              .arg(int(c.format))
                                              .arg(AudioFixtures::extension(c.format)));
        ASSERT_TRUE(QFile::copy(source, path));
        auto decoder = AudioDecoder::open(path);
        ASSERT_TRUE(decoder) << c.name << ": " << decoder.errorMessage().toStdString();
        std::vector<float> buffer(std::size_t(256 * c.channels));
        // Opening alone could succeed without the audio being readable, so a first block is
        // decoded too, and a single read must fill it.
        EXPECT_EQ(decoder.value()->read(buffer.data(), 256).value(), 256) << c.name;
    }
}

} // namespace
