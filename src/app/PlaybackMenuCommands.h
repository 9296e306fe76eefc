#pragma once

#include <QObject>

#include <functional>
#include <optional>

class PlayerManager;

// What the Playback menu does: play or pause, next and previous, volume steps and the queue panel
// toggle. Every item works whether or not anything plays. Main thread.
class PlaybackMenuCommands : public QObject {
    Q_OBJECT
public:
    static constexpr float volumeStep = 0.1f;

    // `player` may be null: the commands then do nothing (a window test without playback).
    explicit PlaybackMenuCommands(PlayerManager* player, QObject* parent = nullptr);

    // Pause when playing, play when paused or stopped; the state is read once.
    void togglePlayPause();
    void next();
    void previous();
    // Steps from the volume last asked for while a change is still on its way to the player
    // (setVolume lands later, on the player queue), so quick repeated steps are not lost.
    void changeVolume(float step);
    // Posts "ToggleQueue"; the active main window shows or hides its queue panel.
    static void toggleQueue();

private:
    PlayerManager* player_;
    std::optional<float> pendingVolume_;
    int volumeChangesInFlight_ = 0;
};
