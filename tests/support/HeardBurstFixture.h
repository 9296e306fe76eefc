#pragma once

#include "support/PlayerManagerFixture.h"

#include "support/BurstFile.h"
#include "support/MonitorRecorder.h"
#include "support/Polling.h"
#include "support/PrivatePulseServer.h"
#include "support/SinkRecorder.h"

#include <chrono>
#include <cmath>
#include <vector>

// The real player through a private sound server whose sink's monitor is recorded: files of
// short tone bursts at known times are played, and the moments each burst is heard are read
// from the recording on the test's own clock, to be compared with what was shown at the time.
class HeardBurstFixture : public player_fixture::PlayerManagerFixture {
protected:
    using Clock = MonitorRecorder::Clock;
    static constexpr int kRate = player_fixture::kRate;

    void SetUp() override {
        PlayerManagerFixture::SetUp();
        if (!SinkRecorder::serverAvailable()) {
            GTEST_SKIP() << "no sound server";
        }
        ASSERT_TRUE(server.start());
        auto created = server.openOutput(kRate);
        ASSERT_TRUE(created.ok()) << created.errorMessage().toStdString();
        output = std::move(created).value(); // before the first player(): the manager plays through it
        recorder = std::make_unique<MonitorRecorder>(server.address(), "private", kRate);
        ASSERT_TRUE(recorder->start());
        // The click marks in the recording a known moment of the clock: from there on the
        // recording is a clock of its own.
        const auto asked = Clock::now();
        clickHeard = asked + std::chrono::duration_cast<Clock::duration>(recorder->click());
        QThread::msleep(300);
    }

    // A library track of `seconds` of silence with 50 ms tone bursts at `bursts` (s).
    Track burstTrack(const QString& name, double seconds, const std::vector<double>& bursts) {
        const QString path = dir.filePath(name + ".wav");
        EXPECT_TRUE(BurstFile::write(path, seconds, bursts, kRate));
        return addTrack(name, path, seconds);
    }

    // The moments at which bursts begin in the recording (the left channel; the click is right only).
    std::vector<Clock::time_point> heardBursts() {
        recorder->stop();
        const std::vector<std::int64_t> clicks = recorder->clicks();
        EXPECT_FALSE(clicks.empty()) << "the click was heard";
        return burstsAfter(clicks);
    }

    // Waits until the recording holds `count` bursts: a loaded machine hands the monitor's sound to
    // the recorder late. False when they did not come.
    bool awaitBursts(std::size_t count, int ms = 10000) {
        return Polling::until([&] { return burstsAfter(recorder->clicks()).size() >= count; }, ms, 50);
    }

    // The bursts recorded so far, timed from the first click.
    std::vector<Clock::time_point> burstsAfter(const std::vector<std::int64_t>& clicks) const {
        const std::vector<float> mono = recorder->channel(0);
        std::vector<Clock::time_point> onsets;
        std::int64_t quietSince = 0;
        for (std::int64_t f = 0; f < std::ssize(mono) && !clicks.empty(); ++f) {
            if (std::abs(mono[std::size_t(f)]) < 0.05f) {
                continue;
            }
            if (f - quietSince > kRate / 10) {
                const double afterClick = static_cast<double>(f - clicks.front()) / kRate;
                onsets.push_back(clickHeard + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(afterClick)));
            }
            quietSince = f;
        }
        return onsets;
    }

    PrivatePulseServer server;
    std::unique_ptr<MonitorRecorder> recorder;
    Clock::time_point clickHeard;
};
