#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A library radio station: an endless stream of the library's tracks whose genre contains one of
// the keywords. Equal (and hashed) by id alone.
struct RadioStation {
    QString id;
    QString name;
    QString icon;
    int priority = 1; // 1 broad genre, 2 middle, 3 specific
    QStringList keywords;

    bool operator==(const RadioStation& other) const { return id == other.id; }

    static const QList<RadioStation>& builtInStations();
    // The keywords of every more specific station, so a broad station leaves their tracks to them.
    static QStringList excludedKeywords(const RadioStation& station);
};

inline size_t qHash(const RadioStation& station, size_t seed = 0) { return qHash(station.id, seed); }
