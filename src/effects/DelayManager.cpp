/*
 * Runs the delay effect's settings from preferences to nodes and back. Each setter stores its
 * atomic, configures the existing nodes, saves the value and then signals, so a listener finds
 * everything up to date. Loading uses the same setters.
 */
#include "effects/DelayManager.h"

#include "audio/effects/DelayNode.h"
#include "shared/Preferences.h"

DelayManager& DelayManager::shared() {
    static DelayManager* manager = new DelayManager(Preferences::standard());
    return *manager;
}

DelayManager::DelayManager(Preferences& preferences, QObject* parent)
    : BuiltInEffectManager(preferences, QStringLiteral("delayEnabled"), parent) {
    // Called here and not in the base constructor, where the virtual configure() would not yet
    // reach this class.
    loadSettings();
}

void DelayManager::setDelayTime(double seconds) {
    delayTime_.store(seconds);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("delayTime"), seconds);
    Q_EMIT delayTimeChanged();
}

void DelayManager::setFeedback(float percent) {
    feedback_.store(percent);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("delayFeedback"), percent);
    Q_EMIT feedbackChanged();
}

void DelayManager::setWetDryMix(float percent) {
    wetDryMix_.store(percent);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("delayWetDryMix"), percent);
    Q_EMIT wetDryMixChanged();
}

void DelayManager::setLowPassCutoff(float hertz) {
    lowPassCutoff_.store(hertz);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("delayLowPassCutoff"), hertz);
    Q_EMIT lowPassCutoffChanged();
}

void DelayManager::resetToDefaults() {
    // Each setter configures the nodes and writes its key, so a reset also replaces the stored
    // values.
    setDelayTime(0.5);
    setFeedback(50);
    setWetDryMix(20);
    setLowPassCutoff(15000);
}

std::shared_ptr<AudioNode> DelayManager::makeNode(const AudioFormat& format) const {
    return std::make_shared<DelayNode>(format);
}

void DelayManager::configure(AudioNode& node) const {
    // The cast holds because the nodes passed in come from makeNode(), which makes nothing but
    // DelayNode.
    auto& delay = static_cast<DelayNode&>(node);
    delay.setDelayTime(delayTime());
    delay.setFeedback(feedback());
    // Switching off changes only what the node plays; wetDryMix() keeps the user's value, so 20
    // goes to the node as 0 and returns as 20 when switched on.
    delay.setWetDryMix(isEnabled() ? wetDryMix() : 0.0f);
    delay.setLowPassCutoff(lowPassCutoff());
}

void DelayManager::loadSettings() {
    loadEnabled();
    // An absent key leaves the member's initial value and writes nothing.
    if (const auto v = preferences_.doubleValue(QStringLiteral("delayTime"))) {
        setDelayTime(*v);
    }
    if (const auto v = preferences_.doubleValue(QStringLiteral("delayFeedback"))) {
        setFeedback(static_cast<float>(*v));
    }
    if (const auto v = preferences_.doubleValue(QStringLiteral("delayWetDryMix"))) {
        setWetDryMix(static_cast<float>(*v));
    }
    if (const auto v = preferences_.doubleValue(QStringLiteral("delayLowPassCutoff"))) {
        setLowPassCutoff(static_cast<float>(*v));
    }
}
