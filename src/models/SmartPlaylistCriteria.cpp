/*
 * Writes a smart playlist's criteria as compact JSON, reads them back, and hashes them. Reading is
 * all or nothing: fromJson checks the document, then its top-level keys, then each rule through
 * ruleFromJson, and gives up at the first part that does not fit. Fields, comparisons and orders
 * travel as raw values, so both directions depend on those tables.
 */
#include "models/SmartPlaylistCriteria.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

QJsonObject ruleToJson(const SmartPlaylistRule& rule) {
    return {{QStringLiteral("id"), rule.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("field"), SmartPlaylistFields::rawValue(rule.field)},
            {QStringLiteral("comparison"), SmartPlaylistComparisons::rawValue(rule.comparison)},
            {QStringLiteral("value"), rule.value}};
}

std::optional<QUuid> uuidFromText(const QString& text) {
    // QUuid::fromString also takes other spellings, such as one in braces, and answers unreadable
    // text with a null id instead of an error. The pattern asks for the plain 8-4-4-4-12 form, in
    // either case, and is compiled once.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<SmartPlaylistRule> ruleFromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue field = o.value(QStringLiteral("field"));
    const QJsonValue comparison = o.value(QStringLiteral("comparison"));
    const QJsonValue text = o.value(QStringLiteral("value"));
    // A missing key reads as undefined and fails here too. The rule's value is a string whatever
    // the field's kind, so a bare JSON number is refused.
    if (!id.isString() || !field.isString() || !comparison.isString() || !text.isString()) {
        return std::nullopt;
    }
    const auto uuid = uuidFromText(id.toString());
    const auto f = SmartPlaylistFields::fromRawValue(field.toString());
    const auto c = SmartPlaylistComparisons::fromRawValue(comparison.toString());
    if (!uuid || !f || !c) {
        return std::nullopt;
    }
    return SmartPlaylistRule{*uuid, *f, *c, text.toString()};
}

// JSON numbers are doubles: a limit must be a whole number that an int64 holds exactly.
std::optional<std::optional<std::int64_t>> limitFromJson(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) {
        // Two layers: the outer optional says whether the JSON was acceptable, the inner whether
        // there is a limit. A missing key and null both mean "no limit", which is a success.
        return std::optional<std::int64_t>();
    }
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    // 9.0e15 lies just under 2^53, up to which a double holds every whole number. 25 passes; 2.5
    // fails because its floor is 2.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15) {
        return std::nullopt;
    }
    return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
}

} // namespace

QString SmartPlaylistCriteria::toJson() const {
    QJsonArray ruleArray;
    for (const SmartPlaylistRule& rule : rules) {
        ruleArray.append(ruleToJson(rule));
    }
    QJsonObject o{{QStringLiteral("matchAll"), matchAll},
                  {QStringLiteral("rules"), ruleArray},
                  {QStringLiteral("orderBy"), SmartPlaylistOrders::rawValue(orderBy)}};
    if (limit) {
        // QJsonValue takes qint64, which is long long; where std::int64_t is long, the uncast
        // value would be ambiguous between its constructors.
        o.insert(QStringLiteral("limit"), static_cast<qint64>(*limit));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<SmartPlaylistCriteria> SmartPlaylistCriteria::fromJson(const QString& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const QJsonValue matchAll = o.value(QStringLiteral("matchAll"));
    const QJsonValue rules = o.value(QStringLiteral("rules"));
    const QJsonValue orderBy = o.value(QStringLiteral("orderBy"));
    if (!matchAll.isBool() || !rules.isArray() || !orderBy.isString()) {
        return std::nullopt;
    }
    const auto order = SmartPlaylistOrders::fromRawValue(orderBy.toString());
    const auto limit = limitFromJson(o.value(QStringLiteral("limit")));
    // This tests only the outer optional of limit, so criteria without a limit go on.
    if (!order || !limit) {
        return std::nullopt;
    }
    SmartPlaylistCriteria criteria;
    criteria.matchAll = matchAll.toBool();
    criteria.orderBy = *order;
    criteria.limit = *limit;
    for (const QJsonValue& value : rules.toArray()) {
        auto rule = ruleFromJson(value);
        if (!rule) {
            // One bad rule rejects the whole criteria, since leaving it out would change which
            // tracks match. An empty array is accepted and gives no rules.
            return std::nullopt;
        }
        criteria.rules.append(std::move(*rule));
    }
    return criteria;
}

size_t qHash(const SmartPlaylistCriteria& c, size_t seed) {
    // Presence is hashed beside the value, so that no limit and a limit of 0 feed different input.
    size_t h = qHashMulti(seed, c.matchAll, static_cast<int>(c.orderBy), c.limit.has_value(), c.limit.value_or(0));
    for (const SmartPlaylistRule& rule : c.rules) {
        // Each step takes the previous hash as its seed, so the order of the rules counts, as it
        // does in operator==.
        h = qHashMulti(h, qHash(rule));
    }
    return h;
}
