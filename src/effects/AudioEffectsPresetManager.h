#pragma once

#include "effects/AudioEffectsPreset.h"
#include "effects/BuiltInEffects.h"

#include <QObject>

#include <optional>
#include <vector>

class Preferences;

// The user's whole-effects presets, stored under "audioEffectsPresets", and the one applied
// last, under "audioEffectsSelectedPresetId". Both are read back when the manager is made.
class AudioEffectsPresetManager : public QObject {
    Q_OBJECT
public:
    static AudioEffectsPresetManager& shared();
    AudioEffectsPresetManager(BuiltInEffects effects, Preferences& preferences, QObject* parent = nullptr);

    const std::vector<AudioEffectsPreset>& customPresets() const { return customPresets_; }
    const std::optional<QString>& selectedPresetId() const { return selectedPresetId_; }

    void applyPreset(const AudioEffectsPreset& preset);
    // Captures the current settings as "custom_fx_<UUID>"; selects it without applying it.
    void saveCurrentAsPreset(const QString& name);
    // Every preset with that id goes; the settings stay.
    void deletePreset(const AudioEffectsPreset& preset);
    void saveCustomPresets();

    static QByteArray encodeList(const std::vector<AudioEffectsPreset>& presets);
    static std::optional<std::vector<AudioEffectsPreset>> decodeList(const QByteArray& json);

Q_SIGNALS:
    void customPresetsChanged();
    void selectedPresetIdChanged();

private:
    void setSelectedPresetId(std::optional<QString> id);

    BuiltInEffects effects_;
    Preferences& preferences_;
    std::vector<AudioEffectsPreset> customPresets_;
    std::optional<QString> selectedPresetId_;
};
