#pragma once

#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The host's URI <-> number map handed to plug-ins (urid:map and urid:unmap). Plug-ins map at
// instantiation and state time, not in run(); a mutex keeps concurrent instantiations apart.
class Lv2UridMap {
public:
    Lv2UridMap();
    Lv2UridMap(const Lv2UridMap&) = delete;
    Lv2UridMap& operator=(const Lv2UridMap&) = delete;

    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;

    // A port value as a state hands it over (a Float, Double or Int atom), as a float; none for
    // any other type.
    std::optional<float> portNumber(const void* value, std::uint32_t size, std::uint32_t type);

    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, LV2_URID> ids_;
    std::vector<std::unique_ptr<std::string>> uris_; // index = id - 1; stable addresses
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};
