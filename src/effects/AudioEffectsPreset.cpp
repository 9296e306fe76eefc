/*
 * Copies the settings of the equaliser, reverb, delay and pitch/speed managers into a plain value,
 * hands such a value back to them, and converts it to and from JSON. Reading the managers changes
 * nothing, while applying goes through their setters, so the managers themselves pass on and store
 * what they are given. The JSON writer does not test its numbers, so isFinite() has to be asked
 * before a preset is stored. The JSON reader runs its fields through one StrictReader and looks at
 * the verdict once, at the end, so a half-read preset is not returned.
 */
#include "effects/AudioEffectsPreset.h"

#include "effects/BuiltInEffects.h"
#include "effects/DelayManager.h"
#include "effects/EQManager.h"
#include "effects/PitchSpeedManager.h"
#include "effects/ReverbManager.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

AudioEffectsPreset AudioEffectsPreset::capture(const BuiltInEffects& effects, const QString& id,
                                               const QString& name, bool isBuiltIn) {
    AudioEffectsPreset p;
    p.id = id;
    p.name = name;
    p.isBuiltIn = isBuiltIn;
    p.eqEnabled = effects.eq.isEnabled();
    p.eqGains = effects.eq.gains();
    // With no equaliser preset selected, as after a single band was moved, the id stays empty and
    // only the gains describe the curve.
    if (effects.eq.selectedPreset()) {
        p.eqPresetId = effects.eq.selectedPreset()->id;
    }
    p.reverbEnabled = effects.reverb.isEnabled();
    p.reverbPresetIndex = effects.reverb.presetIndex();
    p.reverbWetDryMix = effects.reverb.wetDryMix();
    p.delayEnabled = effects.delay.isEnabled();
    p.delayTime = effects.delay.delayTime();
    p.delayFeedback = effects.delay.feedback();
    p.delayWetDryMix = effects.delay.wetDryMix();
    p.delayLowPassCutoff = effects.delay.lowPassCutoff();
    p.pitchSpeedEnabled = effects.pitchSpeed.isEnabled();
    p.pitch = effects.pitchSpeed.pitch();
    p.rate = effects.pitchSpeed.rate();
    return p;
}

void AudioEffectsPreset::apply(const BuiltInEffects& effects) const {
    effects.eq.setEnabled(eqEnabled);
    // A preset from elsewhere with nine gains would run past the curve.
    if (eqGains.size() == EQManager::kBands &&
        std::all_of(eqGains.begin(), eqGains.end(), [](float g) { return std::isfinite(g); })) {
        effects.eq.setGains(eqGains);
    }
    // Only the id is kept in a snapshot, so the preset is looked up again among the equaliser's
    // present custom presets. This runs even when the gains above were refused. It does not alter
    // the curve, because setSelectedPreset() leaves the gains alone.
    effects.eq.setSelectedPreset(eqPresetId ? EQPreset::find(*eqPresetId, effects.eq.customPresets())
                                            : std::nullopt);
    effects.reverb.setEnabled(reverbEnabled);
    effects.reverb.setPresetIndex(reverbPresetIndex);
    effects.reverb.setWetDryMix(reverbWetDryMix);
    effects.delay.setEnabled(delayEnabled);
    effects.delay.setDelayTime(delayTime);
    effects.delay.setFeedback(delayFeedback);
    effects.delay.setWetDryMix(delayWetDryMix);
    effects.delay.setLowPassCutoff(delayLowPassCutoff);
    effects.pitchSpeed.setEnabled(pitchSpeedEnabled);
    effects.pitchSpeed.setPitch(pitch);
    effects.pitchSpeed.setRate(rate);
}

bool AudioEffectsPreset::isFinite() const {
    const auto finite = [](double v) { return std::isfinite(v); };
    // Widening a float to double is exact and keeps infinities and NaN, so one test serves both
    // types. An empty gain list passes, as all_of is true for no elements; the number of gains is
    // checked in apply(), not here.
    return std::all_of(eqGains.begin(), eqGains.end(), finite) && finite(reverbWetDryMix) &&
           finite(delayTime) && finite(delayFeedback) && finite(delayWetDryMix) &&
           finite(delayLowPassCutoff) && finite(pitch) && finite(rate);
}

QJsonObject AudioEffectsPreset::toJson() const {
    QJsonArray gains;
    for (float g : eqGains) {
        // Each float has an exact double, so narrowing it again in fromJson() gives back the same
        // gain.
        gains.append(double(g));
    }
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("isBuiltIn"), isBuiltIn},
                  {QStringLiteral("eqEnabled"), eqEnabled},
                  {QStringLiteral("eqGains"), gains},
                  {QStringLiteral("reverbEnabled"), reverbEnabled},
                  {QStringLiteral("reverbPresetIndex"), reverbPresetIndex},
                  {QStringLiteral("reverbWetDryMix"), double(reverbWetDryMix)},
                  {QStringLiteral("delayEnabled"), delayEnabled},
                  {QStringLiteral("delayTime"), delayTime},
                  {QStringLiteral("delayFeedback"), double(delayFeedback)},
                  {QStringLiteral("delayWetDryMix"), double(delayWetDryMix)},
                  {QStringLiteral("delayLowPassCutoff"), double(delayLowPassCutoff)},
                  {QStringLiteral("pitchSpeedEnabled"), pitchSpeedEnabled},
                  {QStringLiteral("pitch"), double(pitch)},
                  {QStringLiteral("rate"), double(rate)}};
    // The key is left out when no equaliser preset was selected, and fromJson() reads a missing
    // key as exactly that.
    if (eqPresetId) {
        o.insert(QStringLiteral("eqPresetId"), *eqPresetId);
    }
    return o;
}

namespace {
// Qt's toBool() and toDouble() answer for any type; these refuse the wrong one.
struct StrictReader {
    const QJsonObject& o;
    // Once false it stays false, since each check is combined with the earlier result. Reads after
    // a failure still return harmless defaults, so callers need no test between fields.
    bool ok = true;

    QJsonValue get(const char* key, QJsonValue::Type type) {
        // A missing key gives an Undefined value, whose type matches none of those asked for, so
        // absence fails in the same way as a wrong type.
        const QJsonValue v = o.value(QLatin1String(key));
        ok = ok && v.type() == type;
        return v;
    }
    bool boolean(const char* key) { return get(key, QJsonValue::Bool).toBool(); }
    QString string(const char* key) { return get(key, QJsonValue::String).toString(); }
    double number(const char* key) { return get(key, QJsonValue::Double).toDouble(); }
    // Accepts a JSON number only if it is whole and fits an int: 3.0 gives 3, while 2.5 fails
    // because its floor is 2. The range is tested before the cast, as converting a double that
    // does not fit is undefined behaviour. After any earlier failure the result is 0.
    int integer(const char* key) {
        const double v = number(key);
        ok = ok && v == std::floor(v) && std::abs(v) <= std::numeric_limits<int>::max();
        return ok ? static_cast<int>(v) : 0;
    }
};
} // namespace

std::optional<AudioEffectsPreset> AudioEffectsPreset::fromJson(const QJsonObject& object) {
    StrictReader r{object};
    AudioEffectsPreset p;
    p.id = r.string("id");
    p.name = r.string("name");
    p.isBuiltIn = r.boolean("isBuiltIn");
    p.eqEnabled = r.boolean("eqEnabled");
    // A missing or mistyped list yields an empty array here, but get() has already recorded the
    // failure. Any length is accepted; apply() decides whether the gains can be used.
    for (const QJsonValue& g : r.get("eqGains", QJsonValue::Array).toArray()) {
        r.ok = r.ok && g.isDouble();
        p.eqGains.append(static_cast<float>(g.toDouble()));
    }
    // Absent and null both mean no preset. Any other value must be a string, or the whole object
    // is refused.
    if (const QJsonValue v = object.value(QStringLiteral("eqPresetId")); !v.isUndefined() && !v.isNull()) {
        p.eqPresetId = r.string("eqPresetId");
    }
    p.reverbEnabled = r.boolean("reverbEnabled");
    p.reverbPresetIndex = r.integer("reverbPresetIndex");
    p.reverbWetDryMix = static_cast<float>(r.number("reverbWetDryMix"));
    p.delayEnabled = r.boolean("delayEnabled");
    p.delayTime = r.number("delayTime");
    p.delayFeedback = static_cast<float>(r.number("delayFeedback"));
    p.delayWetDryMix = static_cast<float>(r.number("delayWetDryMix"));
    p.delayLowPassCutoff = static_cast<float>(r.number("delayLowPassCutoff"));
    p.pitchSpeedEnabled = r.boolean("pitchSpeedEnabled");
    p.pitch = static_cast<float>(r.number("pitch"));
    p.rate = static_cast<float>(r.number("rate"));
    if (!r.ok) {
        return std::nullopt;
    }
    return p;
}
