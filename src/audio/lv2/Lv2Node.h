#pragma once

#include "audio/engine/AudioNode.h"
#include "audio/lv2/Lv2Instance.h"

#include <atomic>
#include <memory>
#include <vector>

// A plug-in in the graph: runs its instance in blocks no longer than the instance's maximum.
// Bypass is the host's: the input passes through untouched, with a short fade on each switch.
class Lv2Node : public AudioNode {
public:
    Lv2Node(std::unique_ptr<Lv2Instance> instance, const AudioFormat& format);

    Lv2Instance& instance() const { return *instance_; }
    void setBypass(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }
    bool isBypassed() const { return bypassed_.load(std::memory_order_relaxed); }

    Status acceptInputFormat(int bus, const AudioFormat& format) const override;
    void render(AudioRenderContext& context, float* out, int frames) noexcept override;

private:
    const std::unique_ptr<Lv2Instance> instance_;
    const AudioFormat format_;
    std::atomic<bool> bypassed_{false};
    // Output thread only.
    bool primed_ = false;
    float wet_ = 1;
    std::vector<float> dry_;
    std::vector<float> processed_;
};
