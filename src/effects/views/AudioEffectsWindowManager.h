#pragma once

#include "effects/views/AudioEffectsContext.h"

#include <memory>
#include <optional>

class QWidget;

// Owns the one "Audio Effects" window: a 700 x 400 tool window that stays above the others, made
// on the first showing and centred, later only raised. Closing hides it, so its content and
// selection live for the whole run. Main thread.
class AudioEffectsWindowManager {
public:
    static constexpr int windowWidth = 700;
    static constexpr int windowHeight = 400;

    static AudioEffectsWindowManager& shared();
    AudioEffectsWindowManager();
    // The window's editor works on the given objects instead of the program's shared ones.
    explicit AudioEffectsWindowManager(AudioEffectsContext context);
    ~AudioEffectsWindowManager();

    void showWindow();
    // The Playback menu's item: hides a visible window, otherwise shows it.
    void toggle();
    bool isVisible() const;
    QWidget* window() const { return window_.get(); }

private:
    std::optional<AudioEffectsContext> context_;
    std::unique_ptr<QWidget> window_;
};
