#pragma once

#include "audio/output/AudioOutputBackend.h"

#include <atomic>
#include <thread>
#include <vector>

// A sink without sound for machines without a sound server: a thread that renders in real time,
// clocked by the steady clock, and throws the samples away.
class NullOutputBackend : public AudioOutputBackend {
public:
    ~NullOutputBackend() override;

    QString name() const override { return QStringLiteral("null"); }
    Status open(double sampleRate, int channels, Renderer& renderer) override;
    void close() override;
    bool isOpen() const override { return thread_.joinable(); }

private:
    void run(double sampleRate, int channels, Renderer* renderer);

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
