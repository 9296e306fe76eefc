/*
 * Gives each distinct URI a number from 1 upwards and finds the URI again from it. Entries are
 * never removed, so numbers and the strings behind them hold for the map's lifetime. portNumber()
 * uses the same numbers to recognise the type of a state's values.
 */
#include "audio/lv2/Lv2UridMap.h"

#include <lv2/atom/atom.h>

Lv2UridMap::Lv2UridMap() {
    // The C callbacks find the map through this address, so the object must stay where it is.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle handle, const char* uri) {
        return static_cast<Lv2UridMap*>(handle)->map(uri);
    };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
        return static_cast<Lv2UridMap*>(handle)->unmap(urid);
    };
}

LV2_URID Lv2UridMap::map(const char* uri) {
    if (!uri) {
        return 0;
    }
    std::lock_guard guard(mutex_);
    if (const auto it = ids_.find(uri); it != ids_.end()) {
        return it->second;
    }
    uris_.push_back(std::make_unique<std::string>(uri));
    // The size after the push is the number: the first URI gets 1, leaving 0 for "none".
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(*uris_.back(), id);
    return id;
}

const char* Lv2UridMap::unmap(LV2_URID urid) const {
    std::lock_guard guard(mutex_);
    // The pointer outlives the lock because each string has its own allocation, which growth of
    // the vector does not move.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1]->c_str() : nullptr;
}

std::optional<float> Lv2UridMap::portNumber(const void* value, std::uint32_t size, std::uint32_t type) {
    if (!value) {
        return std::nullopt;
    }
    // map() takes the mutex itself, so this method must not hold it. The size is checked before
    // the value is read.
    if (type == map(LV2_ATOM__Float) && size == sizeof(float)) {
        return *static_cast<const float*>(value);
    }
    if (type == map(LV2_ATOM__Double) && size == sizeof(double)) {
        return static_cast<float>(*static_cast<const double*>(value));
    }
    if (type == map(LV2_ATOM__Int) && size == sizeof(std::int32_t)) {
        return static_cast<float>(*static_cast<const std::int32_t*>(value));
    }
    return std::nullopt;
}
