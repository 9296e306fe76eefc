/*
 * Holds the reverb's room preset and wet/dry mix and passes them to the reverb nodes. A change is
 * stored in its atomic member first, since configure() reads it from there, then applied to the
 * nodes, saved and signalled.
 */
#include "effects/ReverbManager.h"

#include "audio/effects/ReverbNode.h"
#include "shared/Preferences.h"

#include <algorithm>
#include <limits>

ReverbManager& ReverbManager::shared() {
    // Never deleted, so it outlives the other static objects at exit.
    static ReverbManager* manager = new ReverbManager(Preferences::standard());
    return *manager;
}

ReverbManager::ReverbManager(Preferences& preferences, QObject* parent)
    : BuiltInEffectManager(preferences, QStringLiteral("reverbEnabled"), parent) {
    loadSettings();
}

void ReverbManager::setPresetIndex(int index) {
    presetIndex_.store(index);
    applyToNodes();
    preferences_.setInteger(QStringLiteral("reverbPresetIndex"), index);
    Q_EMIT presetIndexChanged();
}

void ReverbManager::setWetDryMix(float percent) {
    wetDryMix_.store(percent);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("reverbWetDryMix"), percent);
    Q_EMIT wetDryMixChanged();
}

std::shared_ptr<AudioNode> ReverbManager::makeNode(const AudioFormat& format) const {
    return std::make_shared<ReverbNode>(format);
}

void ReverbManager::configure(AudioNode& node) const {
    // An unchecked cast, so only nodes from makeNode() may be passed. Switching off changes the
    // node's mix but not wetDryMix_, which is used again when the effect is switched on.
    auto& reverb = static_cast<ReverbNode&>(node);
    reverb.loadFactoryPreset(presetIndex());
    reverb.setWetDryMix(isEnabled() ? wetDryMix() : 0.0f);
}

void ReverbManager::loadSettings() {
    loadEnabled();
    // Without a stored index, 0 goes through the setter and is thereby written to the preferences;
    // a missing mix instead stays at its default of 25 and is not written.
    const std::int64_t stored = preferences_.integerValue(QStringLiteral("reverbPresetIndex")).value_or(0);
    // Clamped before narrowing to int: a stored 5000000000 becomes 2147483647 instead of an
    // unrelated number.
    setPresetIndex(static_cast<int>(
        std::clamp<std::int64_t>(stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
    if (const auto v = preferences_.doubleValue(QStringLiteral("reverbWetDryMix"))) {
        setWetDryMix(static_cast<float>(*v));
    }
}
