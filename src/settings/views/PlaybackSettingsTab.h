#pragma once

#include "playback/ReplayGainMode.h"
#include "settings/views/SettingsServices.h"

#include <QWidget>

class LastFMSection;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;
class QVBoxLayout;

// The Playback tab: crossfade, gapless and ReplayGain, each change written to the player and then to
// the preferences at once, and the Last.fm card. Later cards (the remote control) join with addCard.
class PlaybackSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackSettingsTab(SettingsServices services, QWidget* parent = nullptr);

    // Copies the player's four values into the controls; each read under the player's own lock.
    void loadPlayerSettings();
    // Appends a card below the Last.fm card.
    void addCard(QWidget* card);

    QCheckBox* crossfadeToggle() const { return crossfade_; }
    QWidget* crossfadeDurationBox() const { return durationBox_; }
    QSlider* crossfadeSlider() const { return slider_; }
    QLabel* crossfadeDurationLabel() const { return durationText_; }
    QCheckBox* gaplessToggle() const { return gapless_; }
    QButtonGroup* replayGainPicker() const { return replayGain_; }
    LastFMSection* lastFMSection() const { return lastFM_; }

private:
    QWidget* playbackSettingsSection();
    QWidget* replayGainRow();
    void setCrossfadeEnabled(bool enabled);
    void setCrossfadeDuration(int seconds);
    void setGaplessEnabled(bool enabled);
    void showDuration(int seconds);

    SettingsServices services_;
    QVBoxLayout* column_ = nullptr;
    QCheckBox* crossfade_ = nullptr;
    QWidget* durationBox_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* durationText_ = nullptr;
    QCheckBox* gapless_ = nullptr;
    QButtonGroup* replayGain_ = nullptr;
    LastFMSection* lastFM_ = nullptr;
};
