/*
 * Holds the pitch and rate settings and passes them to the time-pitch nodes. Both setters store
 * the value, update the nodes, save the preference and then signal, in that order. Loading goes
 * through the same setters.
 */
#include "effects/PitchSpeedManager.h"

#include "audio/effects/TimePitchNode.h"
#include "shared/Preferences.h"

PitchSpeedManager& PitchSpeedManager::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static PitchSpeedManager* manager = new PitchSpeedManager(Preferences::standard());
    return *manager;
}

PitchSpeedManager::PitchSpeedManager(Preferences& preferences, QObject* parent)
    : BuiltInEffectManager(preferences, QStringLiteral("pitchSpeedEnabled"), parent) {
    loadSettings();
}

void PitchSpeedManager::setPitch(float cents) {
    // Stored before the nodes are updated, because configure() reads the value back through
    // pitch().
    pitch_.store(cents);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("pitchValue"), cents);
    Q_EMIT pitchChanged();
}

void PitchSpeedManager::setRate(float rate) {
    rate_.store(rate);
    applyToNodes();
    preferences_.setDouble(QStringLiteral("rateValue"), rate);
    Q_EMIT rateChanged();
}

std::shared_ptr<AudioNode> PitchSpeedManager::makeNode(const AudioFormat& format) const {
    return std::make_shared<TimePitchNode>(format);
}

void PitchSpeedManager::configure(AudioNode& node) const {
    // The cast is unchecked: only nodes from makeNode() may come here. When off, the neutral
    // values go to the node alone, so pitch_ and rate_ survive for switching on again.
    auto& timePitch = static_cast<TimePitchNode&>(node);
    timePitch.setPitch(isEnabled() ? pitch() : 0.0f);
    timePitch.setRate(isEnabled() ? rate() : 1.0f);
}

void PitchSpeedManager::loadSettings() {
    loadEnabled();
    // A missing entry leaves the member's default, pitch 0 or rate 1.
    if (const auto v = preferences_.doubleValue(QStringLiteral("pitchValue"))) {
        setPitch(static_cast<float>(*v));
    }
    if (const auto v = preferences_.doubleValue(QStringLiteral("rateValue"))) {
        setRate(static_cast<float>(*v));
    }
}
