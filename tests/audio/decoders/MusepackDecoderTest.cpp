#include "audio/decoders/MusepackDecoder.h"

#include "support/AudioFixtures.h"
#include "support/BoundedStep.h"
#include "support/CorpusFiles.h"
#include "support/DecodedAudio.h"
#include "support/SignalAnalysis.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Decoded = DecodedAudio::Read;

// Up to `frames`, or to the end or the first error.
Decoded readUpTo(AudioDecoder& decoder, std::int64_t frames) {
    return DecodedAudio::readFrames(decoder, 1024, frames);
}

std::unique_ptr<AudioDecoder> openOrFail(const QString& path) {
    auto decoder = BoundedStep::run("open", [&] { return MusepackDecoder::open(path); });
    if (!decoder) {
        ADD_FAILURE() << decoder.errorMessage().toStdString();
        return nullptr;
    }
    return std::move(decoder).value();
}

QString fixture() {
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Musepack;
    // Long enough for several audio packets: each holds 64 frames (1.7 s) here.
    spec.frames = 30 * 44100;
    spec.signal = AudioFixtures::Signal::Sweep;
    QString error;
    const auto path = AudioFixtures::cached(spec, &error);
    EXPECT_TRUE(path) << error.toStdString();
    return path.value_or(QString());
}

QString firstBytes(const QString& from, qint64 bytes, const QString& to) {
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    out.write(in.read(bytes));
    return to;
}

// mutagen's sv8_header.mpc is a header alone, 114 bytes promising 66,014 frames: mpcdec plays them
// as silence, and so do we, from wherever a seek put us; the library's own seek searched for the
// missing packets for good.
TEST(MusepackDecoderTest, AHeaderWithoutPacketsIsSoughtAndPlaysItsSilence) {
    VELMORA_REQUIRE_CORPUS();
    auto decoder = openOrFail(CorpusFiles::path("mutagen/sv8_header.mpc"));
    ASSERT_TRUE(decoder);
    const std::int64_t total = decoder->info().totalFrames;
    ASSERT_EQ(total, 66014);
    for (const std::int64_t target : {std::int64_t(6601), total / 2, std::int64_t(0), total - 1, total}) {
        SCOPED_TRACE(target);
        const Status sought = BoundedStep::run("a seek", [&] { return decoder->seek(target); });
        ASSERT_TRUE(sought) << sought.errorMessage().toStdString();
        EXPECT_EQ(decoder->position(), target);
        const Decoded rest = BoundedStep::run("a read", [&] { return readUpTo(*decoder, total); });
        EXPECT_TRUE(rest.error.isEmpty()) << rest.error.toStdString();
        EXPECT_EQ(std::int64_t(rest.samples.size()) / 2, total - target);
        EXPECT_TRUE(std::all_of(rest.samples.begin(), rest.samples.end(), [](float v) { return v == 0; }));
    }
}

// A download that stopped part-way: up to the cut the samples are the whole file's; past it a seek
// lands or fails with a reason, and the file can be sought back into. The library's seek past the
// cut searched for the missing packets for good.
TEST(MusepackDecoderTest, ASeekInAFileCutShortLandsOrFailsInBoundedTime) {
    const QString whole = fixture();
    ASSERT_FALSE(whole.isEmpty());
    auto reference = openOrFail(whole);
    ASSERT_TRUE(reference);
    const std::int64_t total = reference->info().totalFrames;
    const Decoded straight = readUpTo(*reference, total);
    ASSERT_EQ(std::int64_t(straight.samples.size()) / 2, total);

    QTemporaryDir dir;
    const qint64 size = QFileInfo(whole).size();
    for (const double kept : {0.5, 0.2}) {
        SCOPED_TRACE(kept);
        const QString cut = firstBytes(whole, qint64(size * kept), dir.filePath("cut.mpc"));
        ASSERT_FALSE(cut.isEmpty());
        auto decoder = openOrFail(cut);
        ASSERT_TRUE(decoder);
        // Short of the cut by more than one audio packet, the last one of which may be cut in two.
        const std::int64_t present = std::int64_t(double(total) * (kept - 0.1));
        for (const std::int64_t target : {total * 9 / 10, present / 2, total - 1, present, std::int64_t(0)}) {
            SCOPED_TRACE(target);
            const Status sought = BoundedStep::run("a seek", [&] { return decoder->seek(target); });
            if (!sought) {
                EXPECT_GT(target, present) << sought.errorMessage().toStdString();
                EXPECT_FALSE(sought.errorMessage().isEmpty());
                continue;
            }
            EXPECT_EQ(decoder->position(), target);
            const Decoded got = BoundedStep::run("a read", [&] { return readUpTo(*decoder, 2048); });
            if (target > present) {
                continue; // past the cut: whatever the library makes of it, it has ended
            }
            ASSERT_GE(std::int64_t(got.samples.size()) / 2, std::min<std::int64_t>(2048, total - target));
            const std::vector<float> want(straight.samples.begin() + target * 2,
                                          straight.samples.begin() + target * 2 +
                                              std::ptrdiff_t(got.samples.size()));
            EXPECT_LE(SignalAnalysis::maxDifference(got.samples, want), 1e-4);
        }
    }
}

} // namespace
