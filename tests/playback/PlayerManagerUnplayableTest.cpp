// Entries of a list that the tag reader accepted but the player cannot open, played through the
// real player on the offline output: each is passed over with one log line, the tracks around it
// play whole and in order, whatever the crossfade and gapless switches say.
#include "support/DecodedAudio.h"
#include "support/LogCapture.h"
#include "support/PlayerManagerFixture.h"
#include "support/QtPrinters.h"

#include "models/PlayableTrackPath.h"

#include <QFileInfo>
#include <QUrl>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace player_fixture;

namespace {

constexpr double kSeconds = 2.0;

enum class Kind {
    sweep,      // good FLAC
    tone,       // good FLAC of another signal
    cutWavPack, // a real WavPack cut to 200 bytes: its header is whole, its audio is not there
    noise,      // random bytes named .mpc
};

class PlayerManagerUnplayableTest : public PlayerManagerFixture {
protected:
    QString fileOf(Kind kind) {
        AudioFixtures::Spec spec;
        spec.frames = static_cast<std::int64_t>(kSeconds * kRate);
        switch (kind) {
        case Kind::sweep:
            spec.signal = AudioFixtures::Signal::Sweep;
            return AudioFixtures::cached(spec).value_or(QString());
        case Kind::tone:
            spec.frequency = 660;
            return AudioFixtures::cached(spec).value_or(QString());
        case Kind::cutWavPack: {
            spec.format = AudioFixtures::Format::WavPack;
            QFile whole(AudioFixtures::cached(spec).value_or(QString()));
            EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
            return write("damaged.wv", whole.read(200));
        }
        case Kind::noise: {
            std::mt19937 random(31);
            QByteArray bytes(64 * 1024, '\0');
            for (char& byte : bytes) {
                byte = static_cast<char>(random());
            }
            return write("noise.mpc", bytes);
        }
        }
        return {};
    }

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static bool good(Kind kind) { return kind == Kind::sweep || kind == Kind::tone; }

    // Renders at the pace of a sound card, so the end-of-track fade is scheduled as it would be,
    // until playback stops. `eachStep` runs between the blocks.
    std::vector<float> renderUntilStopped(const std::function<void()>& eachStep = {}) {
        std::vector<float> out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            Polling::awaitEvents(2);
            if (notices.entries.contains("state:stopped")) {
                break; // the end of the list, or a stop in its middle, which the test reports
            }
            const auto current = player().audioPlayer();
            for (const auto& running : {current, player().nextAudioPlayer()}) {
                if (running) {
                    running->waitForBufferedAudio(5);
                }
            }
            while (static_cast<std::int64_t>(out.size() / 2) < clock.elapsed() * kRate / 1000) {
                const std::vector<float> block = output->renderOffline(kRate / 100);
                out.insert(out.end(), block.begin(), block.end());
            }
            if (eachStep) {
                eachStep();
            }
        }
        settle();
        return out;
    }
};

// Where `piece` starts in `out` at or after frame `from`, found by its first sound; -1 when the
// samples there are not the whole piece.
std::int64_t wholePieceAt(const std::vector<float>& out, std::int64_t from, const std::vector<float>& piece) {
    const auto sounding = [](float v) { return v != 0.0f; };
    const auto pieceSound = std::find_if(piece.begin(), piece.end(), sounding);
    const auto outSound = std::find_if(out.begin() + from * 2, out.end(), sounding);
    if (pieceSound == piece.end() || outSound == out.end()) {
        return -1;
    }
    const std::ptrdiff_t start = (outSound - out.begin()) - (pieceSound - piece.begin());
    if (start < from * 2 || start + std::ssize(piece) > std::ssize(out) ||
        !std::equal(piece.begin(), piece.end(), out.begin() + start)) {
        return -1;
    }
    return start / 2;
}

// Counts the times a file is opened, as the kernel reports them. Closes are watched too: the kernel
// merges an event into an identical one before it that is still unread.
class OpenCounter {
public:
    explicit OpenCounter(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE), 0);
    }
    ~OpenCounter() { ::close(fd_); }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;

    int take() {
        alignas(inotify_event) char buffer[4096];
        int opens = 0;
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int fd_;
};

// Queue edits and the end-of-track fade each look at the next entry again; a file known to be
// damaged is not opened anew for them, and the end of the track passes it over without a retry.
TEST_F(PlayerManagerUnplayableTest, ADamagedNextFileIsOpenedOnceWhileTheTrackBeforeItPlays) {
    const QString damaged = fileOf(Kind::cutWavPack);
    OpenCounter opens(damaged);
    {
        auto probe = AudioPlayer::create(output);
        EXPECT_FALSE(probe->prepare(QUrl::fromLocalFile(damaged)));
        probe->stop();
    }
    const int oneAttempt = opens.take();
    ASSERT_GT(oneAttempt, 0);
    const QList<Track> list{addTrack("first", fileOf(Kind::sweep), kSeconds),
                            addTrack("damaged", damaged, kSeconds)};
    const Track extra = addTrack("extra", fileOf(Kind::tone), kSeconds);
    for (const bool crossfade : {false, true}) {
        for (const bool gapless : {false, true}) {
            SCOPED_TRACE(QString("crossfade %1, gapless %2").arg(crossfade).arg(gapless).toStdString());
            library.db().execute("DELETE FROM play_history");
            player().setCrossfadeEnabled(crossfade);
            player().setGaplessEnabled(gapless);
            player().setCrossfadeDuration(1.0);
            settle();
            queue.setQueue(list, 0);
            notices.take();
            player().play();
            settle();
            int opened = opens.take();
            for (int i = 0; i < 3; ++i) { // edits that leave the next entry as it was
                queue.addToQueue({extra});
                queue.removeTrack(2);
                settle();
                opened += opens.take();
            }
            (void)renderUntilStopped([&] { opened += opens.take(); });
            EXPECT_EQ(opened + opens.take(), oneAttempt);
            EXPECT_EQ(scalar("SELECT group_concat(completed) FROM play_history"), "1");
        }
    }
}

TEST_F(PlayerManagerUnplayableTest, AnEntryThatCannotBeOpenedIsPassedOverWithOneLogLine) {
    struct Case {
        const char* name;
        bool crossfade;
        bool gapless;
        std::vector<Kind> list;
    };
    using K = Kind;
    const Case cases[] = {
        {"plain", false, false, {K::sweep, K::cutWavPack, K::tone}},
        {"gapless", false, true, {K::sweep, K::cutWavPack, K::tone}},
        {"crossfade", true, false, {K::sweep, K::cutWavPack, K::tone}},
        {"crossfade and gapless", true, true, {K::sweep, K::cutWavPack, K::tone}},
        {"two in a row", true, true, {K::sweep, K::cutWavPack, K::noise, K::tone}},
        {"first and last", false, true, {K::noise, K::sweep, K::cutWavPack}},
        {"none playable", true, true, {K::cutWavPack, K::noise}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library.db().execute("DELETE FROM play_history");
        QList<Track> list;
        for (const Kind kind : c.list) {
            const QString path = fileOf(kind);
            ASSERT_FALSE(path.isEmpty());
            list << addTrack(QFileInfo(path).completeBaseName(), path, kSeconds);
        }
        player().setCrossfadeEnabled(c.crossfade);
        player().setGaplessEnabled(c.gapless);
        player().setCrossfadeDuration(1.0);
        player().setVolume(1.0f);
        settle();
        queue.setQueue(list, 0);
        notices.take();
        LogCapture log;
        player().play();
        const std::vector<float> out = renderUntilStopped();

        std::int64_t at = 0;
        int goods = 0;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString file = PlayableTrackPath::of(list[i]);
            const QString rows =
                scalar("SELECT coalesce(group_concat(completed), '-') FROM play_history WHERE track_id = ?",
                       {list[i].id});
            if (!good(c.list[static_cast<std::size_t>(i)])) {
                EXPECT_EQ(log.linesWith(file).size(), 1) << file.toStdString() << "\n"
                                                         << log.lines().join('\n').toStdString();
                EXPECT_EQ(rows, "-") << file.toStdString();
                continue;
            }
            ++goods;
            const std::vector<float> piece = DecodedAudio::interleaved(file);
            ASSERT_EQ(std::ssize(piece), static_cast<std::ptrdiff_t>(kSeconds * kRate * 2));
            const std::int64_t start = wholePieceAt(out, at, piece);
            ASSERT_GE(start, 0) << file.toStdString() << " plays whole after frame " << at;
            at = start + std::ssize(piece) / 2;
            EXPECT_EQ(rows, "1") << file.toStdString();
            EXPECT_TRUE(log.linesWith(file).isEmpty()) << log.lines().join('\n').toStdString();
        }
        EXPECT_TRUE(std::all_of(out.begin() + at * 2, out.end(), [](float v) { return v == 0.0f; }))
            << "nothing after the last good track";
        EXPECT_EQ(scalar("SELECT count(*) FROM play_history"), QString::number(goods));
        const QStringList states = notices.take().filter("state:");
        EXPECT_EQ(states.count("state:stopped"), 1) << states.join(' ').toStdString();
        EXPECT_EQ(states.value(states.size() - 1), "state:stopped");
        EXPECT_FALSE(player().currentTrack().has_value());
        library.db().execute("DELETE FROM tracks");
    }
}

} // namespace
