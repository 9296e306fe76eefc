#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

// What the desktop's media controls show about the playing track.
struct MprisMetadata {
    std::int64_t trackId = 0; // becomes the object path /org/velmora/track/<id> (negative ids as m<id>)
    QString title;
    std::int64_t lengthMicroseconds = 0;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<QString> albumArtist;
    std::optional<QString> genre;
    std::optional<int> year; // published as the first day of that year, the protocol's date form
    std::optional<int> trackNumber;
    std::optional<QString> url;       // file:// URL of the audio file
    std::optional<double> userRating; // 0…1
    std::optional<QString> artUrl;    // file:// URL of a cached PNG
};

// The protocol's loop states.
enum class MprisLoopStatus { none, track, playlist };

// What the desktop may ask of the player. Unset commands are reported as unavailable.
struct MprisCommands {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> playPause;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void()> stop;
    std::function<void(double seconds)> setPosition;
    std::function<double()> position;             // seconds
    std::function<void(double volume)> setVolume; // 0…1, never NaN
    std::function<double()> volume;
    std::function<void(MprisLoopStatus)> setLoopStatus;
    std::function<MprisLoopStatus()> loopStatus;
    std::function<void(bool)> setShuffle;
    std::function<bool()> shuffle;
    std::function<void(const QUrl& file)> openFile; // a local file URL with an absolute path
};
