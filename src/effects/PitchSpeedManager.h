#pragma once

#include "effects/BuiltInEffectManager.h"

#include <atomic>

// Pitch (cents) and playback rate, stored under "pitchSpeedEnabled", "pitchValue" and
// "rateValue". Off, its nodes get pitch 0 and rate 1 and pass the music through untouched.
class PitchSpeedManager : public BuiltInEffectManager {
    Q_OBJECT
    Q_PROPERTY(float pitch READ pitch WRITE setPitch NOTIFY pitchChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)
public:
    static PitchSpeedManager& shared();
    explicit PitchSpeedManager(Preferences& preferences, QObject* parent = nullptr);

    float pitch() const { return pitch_.load(); }
    float rate() const { return rate_.load(); }
    void setPitch(float cents);
    void setRate(float rate);

Q_SIGNALS:
    void pitchChanged();
    void rateChanged();

protected:
    std::shared_ptr<AudioNode> makeNode(const AudioFormat& format) const override;
    void configure(AudioNode& node) const override;

private:
    void loadSettings();

    std::atomic<float> pitch_{0};
    std::atomic<float> rate_{1};
};
