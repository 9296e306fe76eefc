#pragma once

#include "audio/lv2/Lv2Preset.h"

#include <optional>
#include <vector>

class Lv2World;

// The presets plug-ins bring with their bundles, read through the world (under its lock).
class Lv2PresetCatalog {
public:
    explicit Lv2PresetCatalog(Lv2World& world);

    // The plug-in's presets sorted by label, then URI (labels need not be unique); empty for a
    // plug-in that is not installed or has none.
    std::vector<Lv2Preset> presetsOf(const QString& pluginUri);
    // None when the preset cannot be read.
    std::optional<Lv2PresetContents> contentsOf(const QString& presetUri);

private:
    Lv2World& world_;
};
