#pragma once

#include "models/SmartPlaylistComparison.h"
#include "models/SmartPlaylistField.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

// One rule of a smart playlist: the value stays exactly as typed and is read per field kind when the
// SQL is built.
struct SmartPlaylistRule {
    QUuid id = QUuid::createUuid();
    SmartPlaylistField field = SmartPlaylistField::title;
    SmartPlaylistComparison comparison = SmartPlaylistComparison::contains;
    QString value;

    bool operator==(const SmartPlaylistRule&) const = default;
};

inline size_t qHash(const SmartPlaylistRule& r, size_t seed = 0) {
    return qHashMulti(seed, r.id, static_cast<int>(r.field), static_cast<int>(r.comparison), r.value);
}
