#pragma once

#include "app/AppServices.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QSlider;
class QToolButton;
class SeekArea;
class TrackInfoView;

// The window's two side-panel switches, read and written through the window that owns them.
struct PanelFlags {
    std::function<bool()> showQueue;
    std::function<void(bool)> setShowQueue;
    std::function<bool()> showNowPlaying;
    std::function<void(bool)> setShowNowPlaying;
};

// The strip across the bottom of a main window: track information, shuffle, previous, play/pause,
// next, repeat, the seek slider with its times, mute and volume, and the two panel buttons. It shows
// only what the now-playing mirror and the progress manager publish; its buttons call the player
// and the queue and never wait for them. Its own state is the seek drag and the mute memory.
// Main thread.
class PlayerControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 60;
    static constexpr float initialPreviousVolume = 0.8f;
    static constexpr int volumeSliderMinimum = 60;
    static constexpr int volumeSliderMaximum = 100;
    // An arrow key moves the volume 5 % (page keys twice that); the seek bar 5 s (SeekArea).
    static constexpr int volumeKeyStep = 50;

    // Needs the services' nowPlaying, player, queue and progress; radio may be unset.
    explicit PlayerControlBar(const AppServices& services, QWidget* parent = nullptr);

    void setPanelFlags(PanelFlags flags);
    // The host calls this when either panel flag changed from elsewhere.
    void refreshPanelButtons();

    void togglePlayPause();
    void toggleShuffle();
    void cycleRepeatMode();
    void seekEditingChanged(bool editing);
    void seekToClick(double x, double width);
    void toggleMute();
    void volumeSliderChanged(double value);
    static QString volumeIconName(bool isMuted, float volume);
    void toggleNowPlayingPanel();
    void toggleQueuePanel();

    bool isSeeking() const { return isSeeking_; }
    double seekPosition() const { return seekPosition_; }
    bool isMuted() const { return isMuted_; }
    float previousVolume() const { return previousVolume_; }

    TrackInfoView* trackInfo() const { return trackInfo_; }
    QToolButton* shuffleButton() const { return shuffle_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* repeatButton() const { return repeat_; }
    QLabel* elapsedLabel() const { return elapsed_; }
    QLabel* lengthLabel() const { return length_; }
    SeekArea* seekArea() const { return seekArea_; }
    QSlider* seekSlider() const;
    QToolButton* muteButton() const { return mute_; }
    QSlider* volumeSlider() const { return volume_; }
    QToolButton* nowPlayingButton() const { return nowPlayingPanel_; }
    QToolButton* queueButton() const { return queuePanel_; }

private:
    QToolButton* addButton(const QString& name, void (PlayerControlBar::*action)());
    QWidget* buildSeekGroup();
    QWidget* buildVolumeGroup();
    void connectModels();

    void updateTrack();
    void updatePlaybackState();
    void updateShuffle();
    void updateRepeat();
    void updateVolume();
    void showVolume(float volume, bool moveKnob);
    void updateDuration();
    void updateTime();
    void showElapsed(double seconds);
    void onSliderMoved(int value);
    void onSliderAction(int action);

    AppServices services_;
    PanelFlags panels_;

    bool isSeeking_ = false;
    double seekPosition_ = 0;
    bool isMuted_ = false;
    float previousVolume_ = initialPreviousVolume;
    // The track the seek area belongs to; a drag does not outlive it.
    std::optional<std::int64_t> seekTrackId_;
    int seekRange_ = -1;
    // The whole seconds the seek bar's spoken description was made from.
    std::pair<int, int> spokenSeconds_{-1, -1};

    TrackInfoView* trackInfo_;
    QToolButton* shuffle_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* repeat_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* length_ = nullptr;
    SeekArea* seekArea_ = nullptr;
    QToolButton* mute_ = nullptr;
    QSlider* volume_ = nullptr;
    QToolButton* nowPlayingPanel_ = nullptr;
    QToolButton* queuePanel_ = nullptr;
};
