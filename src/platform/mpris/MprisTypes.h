#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// What the desktop's media controls show about the playing track.
struct MprisMetadata {
    std::int64_t trackId = 0;   // becomes the object path /org/velmora/track/<id> (negative ids as m<id>)
    QString title;
    std::int64_t lengthMicroseconds = 0;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<int> trackNumber;
    std::optional<QString> artUrl; // file:// URL of a cached PNG
};

// What the desktop may ask of the player. Unset commands are reported as unavailable.
struct MprisCommands {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> playPause;
    std::function<void()> next;
    std::function<void()> previous;
    std::function<void()> stop;
    std::function<void(double seconds)> setPosition;
    std::function<double()> position; // seconds
};
