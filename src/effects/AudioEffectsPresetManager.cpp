/*
 * Keeps the user's list of whole-effects presets in memory and mirrors it to the preferences as
 * one JSON array. A change to the list alters the vector, signals it, settles the selection and
 * then writes the whole array again. Applying a preset goes the other way, from the stored
 * snapshot into the effect managers. Reading is all or nothing, which is why saving first checks
 * that each preset can be read back.
 */
#include "effects/AudioEffectsPresetManager.h"

#include "shared/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {
const QString kListKey = QStringLiteral("audioEffectsPresets");
const QString kSelectedKey = QStringLiteral("audioEffectsSelectedPresetId");
} // namespace

AudioEffectsPresetManager& AudioEffectsPresetManager::shared() {
    // Made on first use and never deleted, so its destructor does not run while the program's
    // other statics are being torn down.
    static AudioEffectsPresetManager* manager =
        new AudioEffectsPresetManager(BuiltInEffects::shared(), Preferences::standard());
    return *manager;
}

AudioEffectsPresetManager::AudioEffectsPresetManager(BuiltInEffects effects, Preferences& preferences,
                                                     QObject* parent)
    : QObject(parent), effects_(effects), preferences_(preferences) {
    // Read back what earlier runs saved; an unreadable list leaves none, and the stored bytes
    // stay until the next save.
    if (const auto bytes = preferences_.bytesValue(kListKey)) {
        if (auto list = decodeList(*bytes)) {
            customPresets_ = std::move(*list);
        }
    }
    // Only the id is restored. No preset is applied here, and the id is not checked against the
    // list.
    if (const auto id = preferences_.stringValue(kSelectedKey)) {
        selectedPresetId_ = *id;
    }
}

void AudioEffectsPresetManager::setSelectedPresetId(std::optional<QString> id) {
    selectedPresetId_ = std::move(id);
    Q_EMIT selectedPresetIdChanged();
}

void AudioEffectsPresetManager::applyPreset(const AudioEffectsPreset& preset) {
    // The selection is signalled before the settings change, so a listener that reads the effects
    // at that moment still sees the earlier values.
    setSelectedPresetId(preset.id);
    preset.apply(effects_);
    preferences_.setString(kSelectedKey, preset.id);
}

void AudioEffectsPresetManager::saveCurrentAsPreset(const QString& name) {
    const QString id =
        QStringLiteral("custom_fx_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The preset joins the list before its id is selected, so a listener to the selection signal
    // can already find it.
    customPresets_.push_back(AudioEffectsPreset::capture(effects_, id, name, false));
    Q_EMIT customPresetsChanged();
    setSelectedPresetId(id);
    saveCustomPresets();
}

void AudioEffectsPresetManager::deletePreset(const AudioEffectsPreset& preset) {
    // The argument may refer to an element of customPresets_, which erase_if overwrites or
    // destroys, so the id is copied first.
    const QString id = preset.id;
    std::erase_if(customPresets_, [&](const AudioEffectsPreset& p) { return p.id == id; });
    Q_EMIT customPresetsChanged();
    if (selectedPresetId_ == id) {
        setSelectedPresetId(std::nullopt);
    }
    saveCustomPresets();
}

void AudioEffectsPresetManager::saveCustomPresets() {
    // One preset with a number that is not finite holds back the whole write, and the bytes stored
    // earlier remain. Written out, that number would fail the strict reader and make the entire
    // list unreadable at the next start.
    if (std::all_of(customPresets_.begin(), customPresets_.end(),
                    [](const auto& p) { return p.isFinite(); })) {
        preferences_.setBytes(kListKey, encodeList(customPresets_));
    }
}

QByteArray AudioEffectsPresetManager::encodeList(const std::vector<AudioEffectsPreset>& presets) {
    QJsonArray array;
    for (const AudioEffectsPreset& p : presets) {
        array.append(p.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<AudioEffectsPreset>> AudioEffectsPresetManager::decodeList(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    std::vector<AudioEffectsPreset> out;
    for (const QJsonValue& item : document.array()) {
        std::optional<AudioEffectsPreset> preset =
            item.isObject() ? AudioEffectsPreset::fromJson(item.toObject()) : std::nullopt;
        if (!preset) {
            // One bad entry refuses the list. An empty array is still a valid list with no
            // presets, distinct from nullopt.
            return std::nullopt;
        }
        out.push_back(std::move(*preset));
    }
    return out;
}
