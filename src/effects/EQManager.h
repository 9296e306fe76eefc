#pragma once

#include "effects/BuiltInEffectManager.h"
#include "effects/EQPreset.h"

#include <QList>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

// The ten-band equaliser's settings: switch, curve, the preset it came from and the user's own
// presets, stored under "eqEnabled", "eqGains", "eqSelectedPresetId" and "eqCustomPresets".
class EQManager : public BuiltInEffectManager {
    Q_OBJECT
    Q_PROPERTY(QList<float> gains READ gains WRITE setGains NOTIFY gainsChanged)
    Q_PROPERTY(QString selectedPresetId READ selectedPresetId NOTIFY selectedPresetChanged)
public:
    static constexpr int kBands = 10;
    static constexpr float kBandLimitDb = 12;

    static EQManager& shared();
    explicit EQManager(Preferences& preferences, QObject* parent = nullptr);

    QList<float> gains() const;
    // Exactly ten values or nothing happens; stored as given (the nodes clamp what they play).
    void setGains(const QList<float>& gains);
    const std::optional<EQPreset>& selectedPreset() const { return selectedPreset_; }
    QString selectedPresetId() const { return selectedPreset_ ? selectedPreset_->id : QString(); }
    void setSelectedPreset(const std::optional<EQPreset>& preset);
    const std::vector<EQPreset>& customPresets() const { return customPresets_; }

    // One band, clamped to +-12 dB; the curve then comes from no preset.
    void setGain(int band, float gainDb);
    // Presets of other than ten finite gains are refused.
    void selectPreset(const EQPreset& preset);
    void saveCustomPreset(const QString& name);

Q_SIGNALS:
    void gainsChanged();
    void selectedPresetChanged();
    void customPresetsChanged();

protected:
    std::shared_ptr<AudioNode> makeNode(const AudioFormat& format) const override;
    void configure(AudioNode& node) const override;

private:
    void loadSettings();
    void saveGains();
    void saveCustomPresets();

    std::array<std::atomic<float>, kBands> gains_{};
    std::optional<EQPreset> selectedPreset_ = EQPreset::flat();
    std::vector<EQPreset> customPresets_;
};
