#pragma once

#include "models/SmartPlaylistOrder.h"
#include "models/SmartPlaylistRule.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The rules of a smart playlist, stored as JSON in its playlists row.
struct SmartPlaylistCriteria {
    bool matchAll = true;
    QList<SmartPlaylistRule> rules;
    std::optional<std::int64_t> limit;
    SmartPlaylistOrder orderBy = SmartPlaylistOrder::dateAddedDesc;

    bool operator==(const SmartPlaylistCriteria&) const = default;

    // Compact JSON: "matchAll", "rules" (id in upper case, field, comparison, value), "limit" only when
    // present, "orderBy".
    QString toJson() const;
    // Nothing when any key (other than "limit") is missing, of the wrong JSON type or an unknown raw value.
    static std::optional<SmartPlaylistCriteria> fromJson(const QString& json);
};

size_t qHash(const SmartPlaylistCriteria& criteria, size_t seed = 0);
