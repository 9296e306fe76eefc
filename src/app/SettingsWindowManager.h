#pragma once

#include <memory>

class QWidget;

// Holds the one settings window: made on its first showing and kept, so it opens again as it was
// left. A titled empty window until the settings views fill it. Main thread.
class SettingsWindowManager {
public:
    static constexpr const char* title = "Settings";

    SettingsWindowManager();
    ~SettingsWindowManager();

    QWidget* settingsWindow() const { return window_.get(); }
    void show();
    // Closes a visible window (and keeps it), otherwise shows it.
    void toggle();

private:
    std::unique_ptr<QWidget> window_;
};
