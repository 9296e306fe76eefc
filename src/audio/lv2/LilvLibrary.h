#pragma once

#include "platform/SharedLibrary.h"
#include "shared/Result.h"

#include <lilv/lilv.h>

#include <QString>

// Every lilv function the host calls; the instance functions it also calls are inline in lilv's header.
// clang-format off
#define VELMORA_LILV_SYMBOLS(X) \
    X(lilv_free) X(lilv_instance_free) X(lilv_new_uri) X(lilv_node_as_float) X(lilv_node_as_string) \
    X(lilv_node_as_uri) X(lilv_node_free) X(lilv_nodes_free) X(lilv_nodes_get) X(lilv_nodes_get_first) \
    X(lilv_plugin_get_author_name) X(lilv_plugin_get_name) X(lilv_plugin_get_num_ports) \
    X(lilv_plugin_get_port_by_index) X(lilv_plugin_get_port_ranges_float) \
    X(lilv_plugin_get_required_features) X(lilv_plugin_has_feature) X(lilv_plugin_instantiate) \
    X(lilv_plugins_get_by_uri) X(lilv_port_get_name) X(lilv_port_get_scale_points) \
    X(lilv_port_get_symbol) X(lilv_port_get_value) X(lilv_port_has_property) X(lilv_port_is_a) \
    X(lilv_scale_point_get_label) X(lilv_scale_point_get_value) X(lilv_scale_points_free) \
    X(lilv_scale_points_get) X(lilv_state_free) X(lilv_state_new_from_instance) \
    X(lilv_state_new_from_string) X(lilv_state_restore) X(lilv_state_to_string) X(lilv_world_free) \
    X(lilv_world_get_all_plugins) X(lilv_world_load_all) X(lilv_world_new) X(lilv_scale_points_begin) \
    X(lilv_scale_points_is_end) X(lilv_scale_points_next) X(lilv_nodes_begin) X(lilv_nodes_is_end) \
    X(lilv_nodes_next) X(lilv_plugins_begin) X(lilv_plugins_is_end) X(lilv_plugins_next) X(lilv_plugins_get) \
    X(lilv_plugin_get_uri) X(lilv_plugin_get_project) X(lilv_plugin_get_bundle_uri) X(lilv_world_get) \
    X(lilv_file_uri_parse) X(lilv_new_file_uri) X(lilv_world_load_bundle) X(lilv_plugin_get_uis) \
    X(lilv_uis_begin) X(lilv_uis_is_end) X(lilv_uis_next) X(lilv_uis_get) X(lilv_uis_free) X(lilv_ui_is_a) \
    X(lilv_ui_get_uri) X(lilv_ui_get_bundle_uri) X(lilv_ui_get_binary_uri) X(lilv_world_find_nodes) \
    X(lilv_plugin_get_related) X(lilv_world_load_resource) X(lilv_state_new_from_world) \
    X(lilv_state_emit_port_values) X(lilv_state_get_num_properties)
// clang-format on

// The table of those functions, shared by the world and the preset catalogue.
struct LilvLibrary {
    VELMORA_LILV_SYMBOLS(VELMORA_LIBRARY_MEMBER)
};

// lilv (with serd, sord and sratom), opened when the first plug-in is looked up, not at every start.
const Result<LilvLibrary>& lilvLibrary();
// Once lilvLibrary() has loaded: the world exists only then.
const LilvLibrary& lilvApi();

// Owns one lilv node for the length of a scope.
struct LilvScopedNode {
    LilvNode* node;
    ~LilvScopedNode() { lilvApi().lilv_node_free(node); }
    operator const LilvNode*() const { return node; }
};

QString lilvText(const LilvNode* node);
