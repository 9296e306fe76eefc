/*
 * Runs one stream's audio through its LV2 instances and holds the control values they read.
 * setControl() stores into atomics; process() copies them into the port floats once per call, so a
 * change is heard from the next block. process() then splits the interleaved input into port
 * buffers, runs the plug-in, hands over its worker's answers and interleaves the result. Nothing
 * here resizes the buffers, so they must already have room for `frames` samples.
 */
#include "audio/lv2/Lv2Instance.h"

#include "audio/lv2/Lv2Worker.h"
#include "audio/lv2/Lv2World.h"

#include <lilv/lilv.h>

#include <algorithm>
#include <cmath>

Lv2Instance::~Lv2Instance() {
    // The members are destroyed only after this body, so the buffers and option values still exist
    // while release() runs.
    if (world_) {
        world_->release(*this);
    }
}

void Lv2Instance::setControl(std::size_t control, float value) {
    if (control >= description_.controls.size() || !std::isfinite(value)) {
        return;
    }
    const Lv2ControlPort& port = description_.controls[control];
    // std::clamp needs low <= high, whichever way round the port states its bounds: with minimum 1
    // and maximum 0, a value of 1.5 is stored as 1.
    const float low = std::min(port.minimum, port.maximum);
    const float high = std::max(port.minimum, port.maximum);
    controlValues_[control].store(std::clamp(value, low, high), std::memory_order_relaxed);
}

float Lv2Instance::control(std::size_t control) const {
    return control < description_.controls.size() ? controlValues_[control].load(std::memory_order_relaxed)
                                                  : 0.0f;
}

int Lv2Instance::controlIndex(const QString& symbol) const {
    for (std::size_t i = 0; i < description_.controls.size(); ++i) {
        if (description_.controls[i].symbol == symbol) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The worker's answers reach the plug-in between its runs, on the output thread.
void Lv2Instance::deliverWork(std::size_t instance) noexcept {
    // workers_ is empty for a plug-in without work, which this check covers too.
    if (instance < workers_.size()) {
        workers_[instance]->deliverResponses();
    }
}

void Lv2Instance::process(const float* in, float* out, int frames) noexcept {
    const std::size_t controls = description_.controls.size();
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        // Each instance has its own stretch of control floats: with 3 controls, control 2 of
        // instance 1 is at 1 * 3 + 2 = 5.
        for (std::size_t c = 0; c < controls; ++c) {
            controlPorts_[i * controls + c] = controlValues_[c].load(std::memory_order_relaxed);
        }
    }
    const int ch = channels_;
    switch (layout_) {
    case Layout::PerChannel:
        for (int c = 0; c < ch; ++c) {
            // A mono plug-in has one input per instance, so the channel number serves as instance
            // and buffer index alike.
            float* buffer = inBuffers_[static_cast<std::size_t>(c)].data();
            for (int f = 0; f < frames; ++f) {
                buffer[f] = in[f * ch + c];
            }
            lilv_instance_run(instances_[static_cast<std::size_t>(c)], static_cast<uint32_t>(frames));
            deliverWork(static_cast<std::size_t>(c));
            const float* result = outBuffers_[static_cast<std::size_t>(c)].data();
            for (int f = 0; f < frames; ++f) {
                out[f * ch + c] = result[f];
            }
        }
        break;
    case Layout::Stereo:
        for (int f = 0; f < frames; ++f) {
            inBuffers_[0][static_cast<std::size_t>(f)] = in[f * 2];
            inBuffers_[1][static_cast<std::size_t>(f)] = in[f * 2 + 1];
        }
        lilv_instance_run(instances_[0], static_cast<uint32_t>(frames));
        deliverWork(0);
        for (int f = 0; f < frames; ++f) {
            out[f * 2] = outBuffers_[0][static_cast<std::size_t>(f)];
            out[f * 2 + 1] = outBuffers_[1][static_cast<std::size_t>(f)];
        }
        break;
    case Layout::StereoOnMono:
        std::copy(in, in + frames, inBuffers_[0].begin());
        std::copy(in, in + frames, inBuffers_[1].begin());
        lilv_instance_run(instances_[0], static_cast<uint32_t>(frames));
        deliverWork(0);
        for (int f = 0; f < frames; ++f) {
            // The average keeps the level of a mono signal: 0.5 on both sides gives 0.5, not 1.
            out[f] =
                (outBuffers_[0][static_cast<std::size_t>(f)] + outBuffers_[1][static_cast<std::size_t>(f)]) /
                2;
        }
        break;
    }
}
