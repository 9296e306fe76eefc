#pragma once

#include "settings/SettingsTab.h"
#include "settings/views/SettingsServices.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class SettingsView;

// Holds the one settings window: made on its first showing and kept, so it opens again as it was
// left. Its managers are asked for at that first showing. Main thread.
class SettingsWindowManager {
public:
    static constexpr const char* title = "Settings";
    using ServicesFactory = std::function<SettingsServices()>;

    // The program's shared managers, "Restart Now" calling `restart`.
    static SettingsServices sharedServices(std::function<void()> restart);

    explicit SettingsWindowManager(ServicesFactory services);
    ~SettingsWindowManager();

    QWidget* settingsWindow() const;
    SettingsView* settingsView() const { return view_.get(); }
    // Shows the window, on `tab` when one is named, else on the tab it showed last.
    void show(std::optional<SettingsTab> tab = std::nullopt);
    // Closes a visible window (and keeps it), otherwise shows it.
    void toggle();

private:
    ServicesFactory services_;
    std::unique_ptr<SettingsView> view_;
};
