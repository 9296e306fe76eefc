#pragma once

#include "audio/lv2/Lv2ControlPort.h"
#include "shared/Result.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct SuilHostImpl;
struct SuilInstanceImpl;

// A plug-in's own X11 UI, loaded through suil into an X window of ours (the UI's ui:parent). It
// gets urid:map/unmap, options, ui:parent, ui:resize and ui:idleInterface, never instance or data
// access: it speaks to the host only through port writes, so it cannot reach an instance that is
// gone. Main thread; suil is opened the first time a UI is made.
class Lv2UiInstance {
public:
    struct Callbacks {
        // The UI wrote a float to a control port.
        std::function<void(int portIndex, float value)> writeControl;
        // The UI asked for a size, at instantiation or later.
        std::function<void(int width, int height)> resize;
    };

    static Result<std::unique_ptr<Lv2UiInstance>> create(const QString& pluginUri, const Lv2UiDescription& ui,
                                                         std::uintptr_t parentWindow, double sampleRate,
                                                         Callbacks callbacks);
    ~Lv2UiInstance();
    Lv2UiInstance(const Lv2UiInstance&) = delete;
    Lv2UiInstance& operator=(const Lv2UiInstance&) = delete;

    // The UI's own window, a child of the parent.
    std::uintptr_t window() const;
    // The last size the UI asked for; 0 x 0 when it asked for none.
    int requestedWidth() const { return width_; }
    int requestedHeight() const { return height_; }

    void portEvent(int portIndex, float value);
    // The UI's float writes to a control port, as suil hands them to the host.
    void write(int portIndex, float value);
    // Lets the UI draw and handle its events; false when it asks to be closed.
    bool idle();

private:
    Lv2UiInstance() = default;

    Callbacks callbacks_;
    SuilHostImpl* host_ = nullptr;
    SuilInstanceImpl* instance_ = nullptr;
    const LV2UI_Idle_Interface* idle_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // What the UI was given; it may keep pointers to them.
    float sampleRate_ = 0;
    float updateRate_ = 30;
    LV2UI_Resize resize_{};
    std::vector<LV2_Options_Option> options_;
};
