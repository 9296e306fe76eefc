/*
 * Manages the equaliser's curve, the preset it is credited to and the user's saved presets.
 * Changes to the curve end in setGains(), which updates the nodes, the preferences and the
 * listeners. Curve and selection are separate state: setGains() does not touch the selection, so
 * the callers that change one decide what becomes of the other.
 */
#include "effects/EQManager.h"

#include "audio/effects/EQNode.h"
#include "shared/Preferences.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {
const QString kEnabledKey = QStringLiteral("eqEnabled");
const QString kGainsKey = QStringLiteral("eqGains");
const QString kSelectedKey = QStringLiteral("eqSelectedPresetId");
const QString kCustomKey = QStringLiteral("eqCustomPresets");

bool tenFiniteGains(const QList<float>& gains) {
    return gains.size() == EQManager::kBands &&
           std::all_of(gains.begin(), gains.end(), [](float g) { return std::isfinite(g); });
}
} // namespace

EQManager& EQManager::shared() {
    static EQManager* manager = new EQManager(Preferences::standard());
    return *manager;
}

EQManager::EQManager(Preferences& preferences, QObject* parent)
    : BuiltInEffectManager(preferences, kEnabledKey, parent) {
    loadSettings();
}

QList<float> EQManager::gains() const {
    QList<float> out;
    for (const auto& g : gains_) {
        // Bands are read one by one, so a copy taken during a change on another thread can hold
        // both old and new gains.
        out.append(g.load(std::memory_order_relaxed));
    }
    return out;
}

void EQManager::setGains(const QList<float>& gains) {
    if (gains.size() != kBands) {
        return;
    }
    for (int i = 0; i < kBands; ++i) {
        gains_[static_cast<std::size_t>(i)].store(gains[i], std::memory_order_relaxed);
    }
    // Runs after the whole curve is stored, so a node that was configured halfway through the loop
    // receives the complete one.
    applyToNodes();
    saveGains();
    Q_EMIT gainsChanged();
}

void EQManager::setSelectedPreset(const std::optional<EQPreset>& preset) {
    selectedPreset_ = preset;
    if (preset) {
        preferences_.setString(kSelectedKey, preset->id);
    } else {
        // No selection is stored as a missing key rather than an empty string.
        preferences_.remove(kSelectedKey);
    }
    Q_EMIT selectedPresetChanged();
}

void EQManager::setGain(int band, float gainDb) {
    if (band < 0 || band >= kBands || !std::isfinite(gainDb)) {
        return;
    }
    QList<float> curve = gains();
    // With a limit of 12, a request for 15 becomes 12 and one for -20 becomes -12. NaN was turned
    // away above, as clamp would let it through.
    curve[band] = std::clamp(gainDb, -kBandLimitDb, kBandLimitDb);
    setGains(curve);
    setSelectedPreset(std::nullopt);
}

void EQManager::selectPreset(const EQPreset& preset) {
    if (!tenFiniteGains(preset.gains)) {
        return;
    }
    // Setting the gains afterwards does not clear the selection; only the single-band setGain()
    // does that.
    setSelectedPreset(preset);
    setGains(preset.gains);
}

void EQManager::saveCustomPreset(const QString& name) {
    EQPreset preset{QStringLiteral("custom_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                    name, gains(), false};
    // Added to the list before it is selected, so listeners to the selection can find it there.
    customPresets_.push_back(preset);
    Q_EMIT customPresetsChanged();
    setSelectedPreset(preset);
    saveCustomPresets();
}

std::shared_ptr<AudioNode> EQManager::makeNode(const AudioFormat& format) const {
    return std::make_shared<EQNode>(format);
}

void EQManager::configure(AudioNode& node) const {
    auto& eq = static_cast<EQNode&>(node);
    for (int i = 0; i < kBands; ++i) {
        // The bands are set even while the effect is off, so the node already holds the current
        // curve when bypass ends.
        eq.setBandGain(i, gains_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed));
    }
    eq.setBypass(!isEnabled());
}

void EQManager::saveGains() {
    QList<double> stored;
    for (float g : gains()) {
        stored.append(double(g));
    }
    preferences_.setNumberList(kGainsKey, stored);
}

void EQManager::saveCustomPresets() {
    preferences_.setBytes(kCustomKey, EQPreset::encodeList(customPresets_));
}

void EQManager::loadSettings() {
    loadEnabled();
    // Custom presets are loaded before the selected id, because find() has to search them below.
    if (const auto bytes = preferences_.bytesValue(kCustomKey)) {
        if (auto list = EQPreset::decodeList(*bytes)) {
            customPresets_ = std::move(*list);
        }
    }
    // A stored curve of any other length is ignored and the gains stay at their initial zeros.
    if (const auto stored = preferences_.numberListValue(kGainsKey); stored && stored->size() == kBands) {
        QList<float> curve;
        for (double g : *stored) {
            curve.append(static_cast<float>(g));
        }
        setGains(curve);
    }
    if (const auto id = preferences_.stringValue(kSelectedKey)) {
        // This restores the selection alone; the curve loaded above stays, even if it differs from
        // the preset's own.
        setSelectedPreset(EQPreset::find(*id, customPresets_));
    }
}
