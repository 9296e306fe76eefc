#pragma once

#include "models/Track.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The extended M3U text of a track list: UTF-8, LF line ends, no byte-order mark.
class PlaylistFileWriter {
public:
    static QByteArray render(const QList<Track>& tracks);
    // Whole seconds toward zero; -1 (unknown length) for a value that is no finite 64-bit number.
    static QString durationText(double seconds);
    // Album artist, else artist, else "Unknown Artist"; a present empty name is kept.
    static QString artistText(const Track& track);
};
