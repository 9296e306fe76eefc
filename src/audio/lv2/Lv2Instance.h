#pragma once

#include "audio/lv2/Lv2ControlPort.h"

#include <lv2/options/options.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct LilvInstanceImpl;
struct LilvPluginImpl;
class Lv2Worker;
class Lv2World;

// A running plug-in for one stream: one LV2 instance per channel for a mono plug-in, one for a
// stereo plug-in (fed twice and mixed down on a mono stream). Control values are the host's
// atomics, copied to the ports before every run(). Made and freed on normal threads.
class Lv2Instance {
public:
    enum class Layout { PerChannel, Stereo, StereoOnMono };

    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    const Lv2PluginDescription& description() const { return description_; }
    int channels() const { return channels_; }
    int maxBlock() const { return maxBlock_; }

    // By position in description().controls; out-of-range positions and values that are not
    // finite are ignored, the rest clamped to the port's range.
    void setControl(std::size_t control, float value);
    float control(std::size_t control) const;
    int controlIndex(const QString& symbol) const;

    // Output thread: `frames` (<= maxBlock) interleaved frames of channels() channels.
    void process(const float* in, float* out, int frames) noexcept;

private:
    friend class Lv2World;
    Lv2Instance() = default;
    void deliverWork(std::size_t instance) noexcept;

    Lv2World* world_ = nullptr;
    const LilvPluginImpl* plugin_ = nullptr;
    Lv2PluginDescription description_;
    Layout layout_ = Layout::Stereo;
    int channels_ = 0;
    int maxBlock_ = 0;
    std::vector<LilvInstanceImpl*> instances_;
    std::vector<std::unique_ptr<Lv2Worker>> workers_; // one per instance, when the plug-in has work
    std::vector<int> audioIn_;                        // port indices
    std::vector<int> audioOut_;                       // port indices
    std::vector<std::vector<float>> inBuffers_;       // [instance * audioIn_.size() + i]
    std::vector<std::vector<float>> outBuffers_;      // [instance * audioOut_.size() + i]
    std::vector<float> controlPorts_;                 // [instance * controls + c], what the ports read
    std::vector<float> otherPorts_;                   // control outputs and the like, never read
    std::unique_ptr<std::atomic<float>[]> controlValues_;
    // The option values the instances were given; they must outlive them.
    float sampleRate_ = 0;
    std::int32_t minBlock_ = 1;
    std::int32_t maxBlockOption_ = 0;
    std::vector<LV2_Options_Option> options_;
};
