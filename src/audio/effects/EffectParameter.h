#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>

// A node parameter written from any thread and read once per render call on the output thread.
// Values that are not finite are ignored; the rest are clamped into the node's range.
class EffectParameter {
public:
    EffectParameter(float initial, float minimum, float maximum)
        : value_(initial), minimum_(minimum), maximum_(maximum) {}

    void set(double value) {
        if (std::isfinite(value)) {
            value_.store(static_cast<float>(std::clamp(value, double(minimum_), double(maximum_))),
                         std::memory_order_relaxed);
        }
    }
    float get() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> value_;
    float minimum_;
    float maximum_;
};
