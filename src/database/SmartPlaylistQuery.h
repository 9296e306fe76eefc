#pragma once

#include "database/DatabaseValue.h"
#include "models/SmartPlaylistCriteria.h"

#include <QString>

#include <optional>

// Turns smart-playlist rules into SQL over tracks. No outside text ever reaches the statement text:
// the column is the field's raw value, the order a fixed text, the limit a decimal integer, and every
// rule value is a bound parameter.
class SmartPlaylistQuery {
public:
    struct Condition {
        QString text;
        DatabaseParams params;
    };

    // Nothing when the value cannot be read for the field's kind or the comparison does not belong to it.
    // Date thresholds are taken relative to nowSeconds (seconds since 1970).
    static std::optional<Condition> ruleCondition(const SmartPlaylistRule& rule, double nowSeconds);
    // The conditions of the rules that give one, joined by AND (match all) or OR; empty text for none.
    static Condition whereClause(bool matchAll, const QList<SmartPlaylistRule>& rules, double nowSeconds);
    static Condition selectStatement(const SmartPlaylistCriteria& criteria, double nowSeconds);
    // The number of tracks meeting the rules: limit and order play no part.
    static Condition countStatement(const SmartPlaylistCriteria& criteria, double nowSeconds);

    // V with \, % and _ escaped for LIKE ... ESCAPE '\'.
    static QString escapeLike(const QString& value);
    // A complete decimal number and nothing else (not even blanks); nothing otherwise.
    static std::optional<double> parseNumber(const QString& value);
};
