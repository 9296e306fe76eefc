/*
 * Reads plug-in presets out of the lilv world. presetsOf() lists a plug-in's presets, and the URI
 * of one of them is what contentsOf() takes to read its port values and any further state. Both
 * hold the world's mutex for the whole call and make sure the world is loaded before they look at
 * it; without a world they return an empty result.
 */
#include "audio/lv2/Lv2PresetCatalog.h"

#include "audio/lv2/LilvLibrary.h"
#include "audio/lv2/Lv2World.h"

#include <lv2/presets/presets.h>

#include <algorithm>
#include <mutex>

namespace {

using Node = LilvScopedNode;

// Owns one lilv state for the length of a scope.
struct ScopedState {
    LilvState* state;
    ~ScopedState() {
        if (state) {
            lilvApi().lilv_state_free(state);
        }
    }
};

// lilv's port callback is a plain C function with one data pointer, so the URID map and the list
// it fills travel together in this struct.
struct PortValues {
    Lv2UridMap* urids;
    std::vector<std::pair<QString, float>> values;
};

} // namespace

Lv2PresetCatalog::Lv2PresetCatalog(Lv2World& world) : world_(world) {}

std::vector<Lv2Preset> Lv2PresetCatalog::presetsOf(const QString& pluginUri) {
    // The guard is declared first and so destroyed last: whatever the later locals release is
    // released under the lock.
    std::lock_guard guard(world_.mutex_);
    world_.ensureLoaded();
    std::vector<Lv2Preset> presets;
    if (!world_.world_) {
        return presets;
    }
    LilvWorld* world = world_.world_;
    Node uri{lilvApi().lilv_new_uri(world, pluginUri.toUtf8().constData())};
    const LilvPlugin* plugin =
        lilvApi().lilv_plugins_get_by_uri(lilvApi().lilv_world_get_all_plugins(world), uri);
    if (!plugin) {
        return presets;
    }
    Node presetClass{lilvApi().lilv_new_uri(world, LV2_PRESETS__Preset)};
    Node labelPredicate{lilvApi().lilv_new_uri(world, LILV_NS_RDFS "label")};
    LilvNodes* related = lilvApi().lilv_plugin_get_related(plugin, presetClass);
    for (LilvIter* it = lilvApi().lilv_nodes_begin(related); !lilvApi().lilv_nodes_is_end(related, it);
         it = lilvApi().lilv_nodes_next(related, it)) {
        const LilvNode* preset = lilvApi().lilv_nodes_get(related, it);
        // A bundle's manifest names its presets; their labels and values are in the files it points to.
        lilvApi().lilv_world_load_resource(world, preset);
        Node label{lilvApi().lilv_world_get(world, preset, labelPredicate, nullptr)};
        presets.push_back({lilvText(preset), lilvText(label)});
    }
    // The collection belongs to the caller, while the nodes got from it belong to the collection,
    // so it is freed only after the loop.
    lilvApi().lilv_nodes_free(related);
    // Plain code-unit order: a script's preset number must not change with the user's locale.
    std::sort(presets.begin(), presets.end(), [](const Lv2Preset& a, const Lv2Preset& b) {
        // Equal labels fall back to the URI, so two presets called "Init" keep a fixed order;
        // presets without a label come first.
        return a.label != b.label ? a.label < b.label : a.uri < b.uri;
    });
    return presets;
}

std::optional<Lv2PresetContents> Lv2PresetCatalog::contentsOf(const QString& presetUri) {
    std::lock_guard guard(world_.mutex_);
    world_.ensureLoaded();
    if (!world_.world_) {
        return std::nullopt;
    }
    LilvWorld* world = world_.world_;
    Node uri{lilvApi().lilv_new_uri(world, presetUri.toUtf8().constData())};
    // The state is built from what the world holds, so the preset's file has to be loaded first.
    lilvApi().lilv_world_load_resource(world, uri);
    ScopedState state{lilvApi().lilv_state_new_from_world(world, world_.urids_.mapFeature(), uri)};
    if (!state.state) {
        return std::nullopt;
    }
    PortValues ports{&world_.urids_, {}};
    const auto collect = [](const char* symbol, void* data, const void* value, uint32_t size, uint32_t type) {
        auto* out = static_cast<PortValues*>(data);
        // Values that are not a Float, Double or Int atom are left out, so the list may be shorter
        // than the preset's.
        if (const std::optional<float> number = out->urids->portNumber(value, size, type)) {
            out->values.emplace_back(QString::fromUtf8(symbol), *number);
        }
    };
    lilvApi().lilv_state_emit_port_values(state.state, collect, &ports);
    Lv2PresetContents contents{std::move(ports.values), std::nullopt};
    // Properties are what a preset holds beyond port values. Without them `state` stays unset and
    // the port values alone describe the preset.
    if (lilvApi().lilv_state_get_num_properties(state.state) > 0) {
        char* turtle =
            lilvApi().lilv_state_to_string(world, world_.urids_.mapFeature(), world_.urids_.unmapFeature(),
                                           state.state, "urn:velmora:plugin-state", nullptr);
        // If writing the Turtle fails, the port values are still returned, without a state.
        if (turtle) {
            contents.state = QString::fromUtf8(turtle);
        }
        lilvApi().lilv_free(turtle);
    }
    return contents;
}
