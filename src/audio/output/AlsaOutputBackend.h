#pragma once

#include "audio/output/AudioOutputBackend.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Direct output to an ALSA PCM ("hw:0,0" for exclusive access to a card; "pulse" or "default"
// also work). A thread of ours writes periods to the device and is the output thread.
class AlsaOutputBackend : public AudioOutputBackend {
public:
    explicit AlsaOutputBackend(QString device);
    ~AlsaOutputBackend() override;

    QString name() const override { return QStringLiteral("ALSA ") + device_; }
    Status open(double sampleRate, int channels, Renderer& renderer) override;
    void close() override;
    bool isOpen() const override { return thread_.joinable(); }
    bool hasFailed() const override { return failed_.load(); }
    QString failureMessage() const override;

    // The device's range of hardware rates, when it can be opened.
    static std::optional<std::pair<double, double>> rateRange(const QString& device);

private:
    void run(Renderer* renderer);

    QString device_;
    void* pcm_ = nullptr;
    int channels_ = 2;
    bool floatSamples_ = true;
    long periodFrames_ = 0;
    std::vector<float> floatBuffer_;
    std::vector<std::int32_t> intBuffer_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::thread thread_;
};
