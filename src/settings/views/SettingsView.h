#pragma once

#include "settings/SettingsTab.h"
#include "settings/views/SettingsServices.h"

#include <QWidget>

class AboutSettingsTab;
class GeneralSettingsTab;
class LibrarySettingsTab;
class PlaybackSettingsTab;
class QTabWidget;

// The settings window's content: four tabs, General, Playback, Library and About. Each time it comes
// on screen it reads the library folders (and refreshes their statuses), the player's playback
// values and the cache size; every control writes its change at once.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 550, idealWidth = 600, maximumWidth = 800;
    static constexpr int minimumHeight = 580, idealHeight = 650, maximumHeight = 900;

    explicit SettingsView(SettingsServices services, QWidget* parent = nullptr);

    SettingsTab selectedTab() const;
    void selectTab(SettingsTab tab);

    QTabWidget* tabs() const { return tabs_; }
    GeneralSettingsTab* generalTab() const { return general_; }
    PlaybackSettingsTab* playbackTab() const { return playback_; }
    LibrarySettingsTab* libraryTab() const { return library_; }
    AboutSettingsTab* aboutTab() const { return about_; }

    QSize sizeHint() const override { return {idealWidth, idealHeight}; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void tintTabIcons();

    SettingsServices services_;
    QTabWidget* tabs_ = nullptr;
    GeneralSettingsTab* general_ = nullptr;
    PlaybackSettingsTab* playback_ = nullptr;
    LibrarySettingsTab* library_ = nullptr;
    AboutSettingsTab* about_ = nullptr;
};
