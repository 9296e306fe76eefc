#pragma once

#include <QHash>
#include <QString>

// One output device: a sound-server sink. The sink name is its stable identity; the name shown is
// the sink's description. Network sinks (RAOP, tunnels) carry the network flag.
struct AudioDevice {
    QString id;
    QString name;
    bool isAirPlay = false;

    // Identity only: the name and the flag do not take part.
    bool operator==(const AudioDevice& other) const { return id == other.id; }
};

inline size_t qHash(const AudioDevice& device, size_t seed = 0) {
    return qHash(device.id, seed);
}
