#pragma once

#include "effects/BuiltInEffectManager.h"

#include <atomic>

// The reverb's settings, stored under "reverbEnabled", "reverbPresetIndex" (the room, 0 ... 12)
// and "reverbWetDryMix". Off, its nodes keep the room and play at mix 0.
class ReverbManager : public BuiltInEffectManager {
    Q_OBJECT
    Q_PROPERTY(int presetIndex READ presetIndex WRITE setPresetIndex NOTIFY presetIndexChanged)
    Q_PROPERTY(float wetDryMix READ wetDryMix WRITE setWetDryMix NOTIFY wetDryMixChanged)
public:
    static ReverbManager& shared();
    explicit ReverbManager(Preferences& preferences, QObject* parent = nullptr);

    int presetIndex() const { return presetIndex_.load(); }
    float wetDryMix() const { return wetDryMix_.load(); }
    void setPresetIndex(int index);
    void setWetDryMix(float percent);

Q_SIGNALS:
    void presetIndexChanged();
    void wetDryMixChanged();

protected:
    std::shared_ptr<AudioNode> makeNode(const AudioFormat& format) const override;
    void configure(AudioNode& node) const override;

private:
    void loadSettings();

    std::atomic<int> presetIndex_{0};
    std::atomic<float> wetDryMix_{25};
};
