/*
 * Converts the live chain into entries for saving and back, position by position, so an index
 * means the same place in both arrays. Saving splits a plug-in slot in two: its identity and
 * bypass switch go into the entry, its state text into a file whose name the entry carries.
 * Restoring follows that name back to the text and hands it to a newly made slot. For a built-in
 * effect only type and switch are stored.
 */
#include "effects/EffectChainStore.h"

#include "effects/AUPluginSlot.h"
#include "effects/BuiltInEffectManager.h"
#include "effects/BuiltInEffectSlot.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
// The id belongs to one slot object, so two slots of the same plug-in get separate files. A
// rebuilt slot has a new id, so its next save goes to a new file name.
QString stateFileName(const EffectSlot& slot) {
    return slot.id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ttl");
}
} // namespace

// A plug-in entry names its state file even when writing it failed, as the chain decides which
// file belongs to the slot; a slot without any state gets none.
EffectChainConfig::SlotConfig EffectChainStore::capturePlugin(const AUPluginSlot& slot) const {
    EffectChainConfig::SlotConfig entry{EffectSlotType::auPlugin, slot.isBypassed(),       slot.lv2Uri(),
                                        slot.componentName(),     slot.manufacturerName(), {}};
    if (const std::optional<QString> state = slot.currentState()) {
        const QString name = stateFileName(slot);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a write
        // that fails leaves an earlier state file intact.
        QSaveFile file(config_.pluginPresetsDirectory() + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(state->toUtf8());
            file.commit();
        }
        entry.auStateFileName = name;
    }
    return entry;
}

std::shared_ptr<EffectSlot>
EffectChainStore::rebuildPlugin(const EffectChainConfig::SlotConfig& entry) const {
    // Without a URI there is no plug-in to ask for; the position stays empty.
    if (!entry.lv2Uri) {
        return nullptr;
    }
    auto slot = std::make_shared<AUPluginSlot>(
        *entry.lv2Uri, entry.auComponentName.value_or(QStringLiteral("Unknown Plugin")),
        entry.auComponentManufacturerName.value_or(QStringLiteral("Unknown")));
    slot->setBypassed(entry.isBypassed);
    // Only a bare name of ours: a tampered chain file must not make us read any other file.
    if (entry.auStateFileName && EffectChainConfig::isStateFileName(*entry.auStateFileName)) {
        QFile file(config_.pluginPresetsDirectory() + QLatin1Char('/') + *entry.auStateFileName);
        if (file.open(QIODevice::ReadOnly)) {
            slot->setSavedState(QString::fromUtf8(file.readAll()));
        }
    }
    return slot;
}

EffectChainStore::EffectChainStore(const EffectChainConfig& config, BuiltInEffects effects)
    : config_(config), effects_(effects) {}

EffectChainConfig::Slots EffectChainStore::capture(const EffectChainWiring::Slots& positions) const {
    // QSaveFile does not create folders, so this has to come before the first capturePlugin().
    QDir().mkpath(config_.pluginPresetsDirectory());
    EffectChainConfig::Slots entries;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& slot = positions[i];
        if (!slot) {
            // The entry stays empty too, which keeps gaps: effects on positions 0 and 3 come back
            // on 0 and 3.
            continue;
        }
        if (const auto* plugin = dynamic_cast<const AUPluginSlot*>(slot.get())) {
            entries[i] = capturePlugin(*plugin);
            continue;
        }
        entries[i] = EffectChainConfig::SlotConfig{slot->slotType(), slot->isBypassed(), {}, {}, {}, {}};
    }
    return entries;
}

EffectChainWiring::Slots EffectChainStore::rebuild(const EffectChainConfig::Slots& entries) const {
    EffectChainWiring::Slots positions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (!entry) {
            continue;
        }
        if (entry->type == EffectSlotType::auPlugin) {
            positions[i] = rebuildPlugin(*entry);
        } else if (BuiltInEffectManager* manager = effects_.manager(entry->type)) {
            positions[i] = std::make_shared<BuiltInEffectSlot>(entry->type, *manager);
            // The entry stores "bypassed" and the manager "enabled", hence the negation. The
            // switch belongs to the manager, not to the new slot.
            manager->setEnabled(!entry->isBypassed);
        }
    }
    return positions;
}
