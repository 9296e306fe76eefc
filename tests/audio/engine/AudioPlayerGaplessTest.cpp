// Gapless hand-over with real files: one generated signal cut into three files at arbitrary sample
// positions, played as current + prepared successors, must come out as one unbroken signal.
#include "audio/decoders/AudioDecoder.h"
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "support/AudioFixtures.h"
#include "support/DecodedAudio.h"
#include "support/RecordingPlayerDelegate.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

namespace {

constexpr int kRate = 44100;
constexpr std::int64_t kFrames = 50000;
// Gives pieces of 13331, 16542 and 20127 frames, which add up to 50000.
const std::vector<std::int64_t> kCuts{13331, 29873};

// Cuts `wav` at `cuts` (in samples) and encodes each piece with `encode(wavPiece, outPath)`.
std::vector<QString> cutAndEncode(const QString& wav, const QString& dir, const QString& extension,
                                  const std::function<bool(const QString&, const QString&)>& encode) {
    std::vector<QString> files;
    std::vector<std::int64_t> edges{0};
    edges.insert(edges.end(), kCuts.begin(), kCuts.end());
    edges.push_back(kFrames);
    // The edges are 0, 13331, 29873 and 50000; each neighbouring pair bounds one piece, so four
    // edges make three files.
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const QString piece = QStringLiteral("%1/piece%2.wav").arg(dir).arg(i);
        const QString out = QStringLiteral("%1/piece%2.%3").arg(dir).arg(i).arg(extension);
        // The suffix "s" makes sox read the number as samples, not seconds, so the pieces meet
        // exactly, without a lost or repeated sample.
        const QString length = QString::number(edges[i + 1] - edges[i]) + "s";
        EXPECT_EQ(AudioFixtures::run("sox", {wav, piece, "trim", QString::number(edges[i]) + "s", length}),
                  0);
        EXPECT_TRUE(encode(piece, out));
        files.push_back(out);
    }
    return files;
}

// Prepares one player for each file, links each to the one before and renders the whole chain in a
// single offline pass.
std::vector<float> playChained(const std::vector<QString>& files, RecordingPlayerDelegate& delegate) {
    auto output = AudioOutput::create(std::make_unique<OfflineOutputBackend>(), kRate).value();
    std::vector<std::shared_ptr<AudioPlayer>> players;
    for (const QString& file : files) {
        auto player = AudioPlayer::create(output);
        player->setDelegate(&delegate);
        EXPECT_TRUE(player->prepare(QUrl::fromLocalFile(file)));
        player->waitForBufferedAudio(10);
        if (!players.empty()) {
            // Successors wait muted. The comparisons in the tests hold only if the hand-over
            // raises each to the level of the player before it.
            EXPECT_TRUE(player->setVolume(0));
            EXPECT_TRUE(players.back()->setSuccessor(player));
        }
        players.push_back(player);
    }
    // Only the first player is started; the others must begin through the hand-over.
    EXPECT_TRUE(players.front()->resume());
    // The 4000 frames beyond the signal form a tail in which the tests expect silence.
    std::vector<float> rendered = output->renderOffline(kFrames + 4000);
    // Reports go out on the event thread and only to players that still exist: keep them until then.
    delegate.waitFor(RecordingPlayerDelegate::Kind::HandOver, 0, static_cast<int>(files.size()) - 1, 5);
    return rendered;
}

class AudioPlayerGaplessTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without its input file.
    void SetUp() override {
        AudioFixtures::Spec spec;
        spec.format = AudioFixtures::Format::Wav;
        spec.frames = kFrames;
        spec.frequency = 997;
        spec.amplitude = 0.6;
        const auto made = AudioFixtures::make(spec, dir.path(), QStringLiteral("uncut"));
        ASSERT_TRUE(made.has_value());
        wav = *made;
    }

    // Holds the generated files and deletes them when the fixture is destroyed.
    QTemporaryDir dir;
    QString wav;
    RecordingPlayerDelegate delegate;
};

TEST_F(AudioPlayerGaplessTest, ThreeFlacPiecesPlayAsTheUncutSignal) {
    const std::vector<QString> files =
        cutAndEncode(wav, dir.path(), "flac", [](const QString& in, const QString& out) {
            return AudioFixtures::run("flac", {"-s", "-f", "-o", out, in}) == 0;
        });
    const std::vector<float> uncut = DecodedAudio::interleaved(wav);
    // Two channels: 50000 frames are 100000 samples.
    ASSERT_EQ(uncut.size(), static_cast<std::size_t>(kFrames * 2));
    const std::vector<float> out = playChained(files, delegate);
    // FLAC is lossless, so the joined pieces can be compared with the uncut signal sample for
    // sample, without a tolerance.
    ASSERT_TRUE(std::equal(uncut.begin(), uncut.end(), out.begin())) << "PCM equal: no gap, nothing doubled";
    EXPECT_TRUE(std::all_of(out.begin() + kFrames * 2, out.end(), [](float v) { return v == 0.0f; }));
    // Three files make two hand-overs.
    EXPECT_TRUE(delegate.waitFor(RecordingPlayerDelegate::Kind::HandOver, 0, 2, 5));
}

TEST_F(AudioPlayerGaplessTest, ThreeMp3PiecesPlayAsTheirOwnContinuousDecode) {
    const std::vector<QString> files =
        cutAndEncode(wav, dir.path(), "mp3", [](const QString& in, const QString& out) {
            return AudioFixtures::run("lame", {"--quiet", "-b", "192", in, out}) == 0;
        });
    // MP3 is lossy, so the uncut signal cannot serve as reference. Each file is decoded on its own
    // and the results are joined; playback must match that exactly.
    std::vector<float> expected;
    for (const QString& file : files) {
        const std::vector<float> piece = DecodedAudio::interleaved(file);
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    // The LAME header's delay and padding are trimmed: the pieces add up to the signal's length.
    EXPECT_EQ(expected.size(), static_cast<std::size_t>(kFrames * 2));
    const std::vector<float> out = playChained(files, delegate);
    // The comparison below reads as many samples from the output as are expected, so the output
    // must be at least that long.
    ASSERT_GE(out.size(), expected.size());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    // After the last piece nothing may follow, such as untrimmed encoder padding.
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expected.size()), out.end(),
                            [](float v) { return v == 0.0f; }));
}

} // namespace
