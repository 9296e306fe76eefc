#include "audio/lv2/Lv2UridMap.h"

Lv2UridMap::Lv2UridMap() {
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
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(*uris_.back(), id);
    return id;
}

const char* Lv2UridMap::unmap(LV2_URID urid) const {
    std::lock_guard guard(mutex_);
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1]->c_str() : nullptr;
}
