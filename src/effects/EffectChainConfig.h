#pragma once

#include "effects/EffectSlotType.h"
#include "shared/Result.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// The effect chain as stored: "EffectChains/<name>.json", a compact {"slots":[...]} of eight
// entries or nulls, and one lilv state file per plug-in slot in "PluginPresets".
class EffectChainConfig {
public:
    static constexpr int kSlotCount = 8;

    struct SlotConfig {
        EffectSlotType type = EffectSlotType::eq;
        bool isBypassed = false;
        std::optional<QString> lv2Uri;
        std::optional<QString> auComponentName;
        std::optional<QString> auComponentManufacturerName;
        std::optional<QString> auStateFileName;
        bool operator==(const SlotConfig&) const = default;
    };
    using Slots = std::array<std::optional<SlotConfig>, kSlotCount>;

    struct Loaded {
        Slots positions;
        // A file was there but could not be read or decoded; `positions` is the default chain.
        bool unreadable = false;
        QString error;
    };

    // `baseDirectory` is the program's application-support folder.
    explicit EffectChainConfig(QString baseDirectory);
    static EffectChainConfig standard();

    QString chainsDirectory() const;
    QString pluginPresetsDirectory() const;
    QString chainFile(const QString& name) const;

    // The four built-in effects, bypassed, and four empty positions: a new installation plays
    // the music unaltered.
    static Slots defaultChain();

    // Never fails: no file or an unreadable one gives the default chain.
    Loaded load(const QString& name) const;
    // Writes atomically; a failure is printed as "[EffectChainConfig] Failed to save config
    // '<name>': <description>" and returned.
    Status save(const QString& name, const Slots& positions) const;
    // Moves an unreadable chain file aside as "<name>.json.bad" (or .bad.1, .bad.2 … when earlier
    // copies are there: none is replaced). The kept file's path, none when it could not be moved.
    std::optional<QString> keepUnreadable(const QString& name) const;

    static QByteArray encode(const Slots& positions);
    static Result<Slots> decode(const QByteArray& json);
    // A state file name we wrote: "<UPPER-UUID>.ttl", no folder part.
    static bool isStateFileName(const QString& name);

private:
    QString base_;
};
