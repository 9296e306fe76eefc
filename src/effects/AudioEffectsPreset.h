#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct BuiltInEffects;

// A named snapshot of the four built-in effects' settings and switches.
struct AudioEffectsPreset {
    QString id;
    QString name;
    bool isBuiltIn = false;
    bool eqEnabled = false;
    QList<float> eqGains;
    std::optional<QString> eqPresetId;
    bool reverbEnabled = false;
    int reverbPresetIndex = 0;
    float reverbWetDryMix = 0;
    bool delayEnabled = false;
    double delayTime = 0;
    float delayFeedback = 0;
    float delayWetDryMix = 0;
    float delayLowPassCutoff = 0;
    bool pitchSpeedEnabled = false;
    float pitch = 0;
    float rate = 1;

    bool operator==(const AudioEffectsPreset&) const = default;

    // The managers' published settings now; nothing is written.
    static AudioEffectsPreset capture(const BuiltInEffects& effects, const QString& id, const QString& name,
                                      bool isBuiltIn);
    // Through the managers' properties in order (each writes its key). Gains other than ten
    // finite values are not handed to the equaliser.
    void apply(const BuiltInEffects& effects) const;

    // JSON has no form for a number that is not finite: such a preset cannot be stored.
    bool isFinite() const;
    QJsonObject toJson() const;
    // Strict: every key but "eqPresetId" must be there with its type.
    static std::optional<AudioEffectsPreset> fromJson(const QJsonObject& object);
};
