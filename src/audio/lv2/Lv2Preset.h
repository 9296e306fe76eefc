#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// One of a plug-in's own presets (an LV2 pset:Preset that applies to it).
struct Lv2Preset {
    QString uri;
    QString label; // rdfs:label, or empty when the preset has none
};

// What applying a preset changes: control values by port symbol, and, when the preset holds more
// than port values, its whole state as Turtle, which only a fresh instance may take.
struct Lv2PresetContents {
    std::vector<std::pair<QString, float>> portValues;
    std::optional<QString> state;
};
