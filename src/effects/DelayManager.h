/*
 * Declares the delay effect's four settings as Qt properties on top of the shared switch and node
 * table. The values live in atomics because configure() may read them on whichever thread is
 * creating a node, while a setter changes them on another.
 */
#pragma once

#include "effects/BuiltInEffectManager.h"

#include <atomic>

// The echo's settings, stored under "delayEnabled", "delayTime", "delayFeedback",
// "delayWetDryMix" and "delayLowPassCutoff". Off, its nodes keep time, feedback and cut-off and
// play at mix 0.
class DelayManager : public BuiltInEffectManager {
    Q_OBJECT
    Q_PROPERTY(double delayTime READ delayTime WRITE setDelayTime NOTIFY delayTimeChanged)
    Q_PROPERTY(float feedback READ feedback WRITE setFeedback NOTIFY feedbackChanged)
    Q_PROPERTY(float wetDryMix READ wetDryMix WRITE setWetDryMix NOTIFY wetDryMixChanged)
    Q_PROPERTY(float lowPassCutoff READ lowPassCutoff WRITE setLowPassCutoff NOTIFY lowPassCutoffChanged)
public:
    static DelayManager& shared();
    explicit DelayManager(Preferences& preferences, QObject* parent = nullptr);

    // Each getter reads one atomic by itself, so two calls in a row may straddle a change.
    double delayTime() const { return delayTime_.load(); }
    float feedback() const { return feedback_.load(); }
    float wetDryMix() const { return wetDryMix_.load(); }
    float lowPassCutoff() const { return lowPassCutoff_.load(); }
    // The setters take their values as given, with no clamping, and act even when the value is
    // unchanged.
    void setDelayTime(double seconds);
    void setFeedback(float percent);
    void setWetDryMix(float percent);
    void setLowPassCutoff(float hertz);

    // 0.5 s, 50 %, 20 %, 15 kHz; the switch stays as it is.
    void resetToDefaults();

Q_SIGNALS:
    void delayTimeChanged();
    void feedbackChanged();
    void wetDryMixChanged();
    void lowPassCutoffChanged();

protected:
    std::shared_ptr<AudioNode> makeNode(const AudioFormat& format) const override;
    void configure(AudioNode& node) const override;

private:
    void loadSettings();

    // These initial values match resetToDefaults() and hold until a stored value is loaded; change
    // both together.
    std::atomic<double> delayTime_{0.5};
    std::atomic<float> feedback_{50};
    std::atomic<float> wetDryMix_{20};
    std::atomic<float> lowPassCutoff_{15000};
};
