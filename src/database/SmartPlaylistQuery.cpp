/*
 * Builds the SQL text and the matching parameter list for a smart playlist; it runs nothing
 * itself. Each rule goes through ruleCondition, which picks the text, number, date or flag form by
 * the field's kind, and whereClause joins the results. The select and count statements share that
 * clause, so both judge tracks alike when given the same nowSeconds. A rule that gives no
 * condition is passed over, and when none gives one the WHERE is left out and all tracks qualify.
 */
#include "database/SmartPlaylistQuery.h"

#include <QRegularExpression>

#include <cmath>

namespace {

using C = SmartPlaylistComparison;

// In SQL a comparison with NULL is not true, so the two negated forms ask for NULL as well: a
// track without a value does not contain the text. Their brackets keep the OR together when
// whereClause joins conditions by AND, which binds tighter.
std::optional<SmartPlaylistQuery::Condition> textCondition(const QString& column, C comparison,
                                                           const QString& v) {
    const QString e = SmartPlaylistQuery::escapeLike(v);
    const QString like = column + QStringLiteral(" LIKE ? ESCAPE '\\'");
    switch (comparison) {
    case C::contains:
        return SmartPlaylistQuery::Condition{like, {QStringLiteral("%") + e + QStringLiteral("%")}};
    case C::doesNotContain:
        return SmartPlaylistQuery::Condition{
            QStringLiteral("(%1 NOT LIKE ? ESCAPE '\\' OR %1 IS NULL)").arg(column),
            {QStringLiteral("%") + e + QStringLiteral("%")}};
    // Uses v as it came, since = knows no wildcards and an added backslash would be compared as a
    // character.
    case C::equals:
        return SmartPlaylistQuery::Condition{column + QStringLiteral(" = ?"), {v}};
    case C::notEquals:
        return SmartPlaylistQuery::Condition{QStringLiteral("(%1 != ? OR %1 IS NULL)").arg(column), {v}};
    case C::beginsWith:
        return SmartPlaylistQuery::Condition{like, {e + QStringLiteral("%")}};
    case C::endsWith:
        return SmartPlaylistQuery::Condition{like, {QStringLiteral("%") + e}};
    default:
        return std::nullopt;
    }
}

std::optional<SmartPlaylistQuery::Condition> numberCondition(const QString& column, C comparison,
                                                             const QString& v) {
    const auto number = SmartPlaylistQuery::parseNumber(v);
    if (!number) {
        return std::nullopt;
    }
    // Stays within these fixed texts; the number itself is bound. Text comparisons such as
    // contains end in the default branch and give no condition.
    const char* op = nullptr;
    switch (comparison) {
    case C::equals:
        op = " = ?";
        break;
    case C::notEquals:
        op = " != ?";
        break;
    case C::greaterThan:
        op = " > ?";
        break;
    case C::lessThan:
        op = " < ?";
        break;
    case C::greaterOrEqual:
        op = " >= ?";
        break;
    case C::lessOrEqual:
        op = " <= ?";
        break;
    default:
        return std::nullopt;
    }
    return SmartPlaylistQuery::Condition{column + QLatin1String(op), {*number}};
}

std::optional<SmartPlaylistQuery::Condition> dateCondition(const QString& column, C comparison,
                                                           const QString& v, double now) {
    const auto days = SmartPlaylistQuery::parseNumber(v);
    if (!days) {
        return std::nullopt;
    }
    // The value counts days back from now, at 86400 seconds each: with now = 1000000 and 7 days
    // the threshold is 1000000 - 604800 = 395200. Fractions work too, 0.5 being 43200 seconds.
    const double threshold = now + *days * -86400.0;
    switch (comparison) {
    // inTheLast includes the threshold itself and notInTheLast takes everything else, dates that
    // are NULL included, so each track with a given threshold falls under exactly one of them.
    // greaterThan means a later date, that is fewer days ago.
    case C::inTheLast:
        return SmartPlaylistQuery::Condition{column + QStringLiteral(" >= ?"), {threshold}};
    case C::notInTheLast:
        return SmartPlaylistQuery::Condition{QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(column),
                                             {threshold}};
    case C::greaterThan:
        return SmartPlaylistQuery::Condition{column + QStringLiteral(" > ?"), {threshold}};
    case C::lessThan:
        return SmartPlaylistQuery::Condition{column + QStringLiteral(" < ?"), {threshold}};
    default:
        return std::nullopt;
    }
}

} // namespace

QString SmartPlaylistQuery::escapeLike(const QString& value) {
    QString e = value;
    // The backslash first, so the escapes added next are not doubled.
    e.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    e.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    e.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return e;
}

std::optional<double> SmartPlaylistQuery::parseNumber(const QString& value) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!decimal.match(value).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    // A value such as 1e999 fits the pattern but not a double, so it counts as no number.
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

std::optional<SmartPlaylistQuery::Condition> SmartPlaylistQuery::ruleCondition(const SmartPlaylistRule& rule,
                                                                               double nowSeconds) {
    const QString column = SmartPlaylistFields::rawValue(rule.field);
    switch (SmartPlaylistFields::kind(rule.field)) {
    case SmartPlaylistFieldKind::text:
        return textCondition(column, rule.comparison, rule.value);
    case SmartPlaylistFieldKind::number:
        return numberCondition(column, rule.comparison, rule.value);
    case SmartPlaylistFieldKind::date:
        return dateCondition(column, rule.comparison, rule.value, nowSeconds);
    case SmartPlaylistFieldKind::flag: {
        // The comparison plays no part for the flag.
        const bool on = rule.value.toLower() == QStringLiteral("true") || rule.value == QStringLiteral("1");
        // Anything but "true" in whatever case or "1" asks for 0, so a flag rule gives a condition
        // for every value.
        return Condition{column + QStringLiteral(" = ?"), {on ? 1 : 0}};
    }
    }
    return std::nullopt;
}

SmartPlaylistQuery::Condition
SmartPlaylistQuery::whereClause(bool matchAll, const QList<SmartPlaylistRule>& rules, double nowSeconds) {
    QStringList parts;
    Condition clause;
    for (const SmartPlaylistRule& rule : rules) {
        if (auto condition = ruleCondition(rule, nowSeconds)) {
            // Text and parameters grow in the same step, which keeps the placeholders and the
            // values in the same order: two rules giving "a = ?" with x and "b > ?" with 5 become
            // "a = ? AND b > ?" with x, 5. Skipping one of the two would shift every later value.
            parts << condition->text;
            clause.params << condition->params;
        }
    }
    clause.text = parts.join(matchAll ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    return clause;
}

SmartPlaylistQuery::Condition SmartPlaylistQuery::selectStatement(const SmartPlaylistCriteria& criteria,
                                                                  double nowSeconds) {
    Condition where = whereClause(criteria.matchAll, criteria.rules, nowSeconds);
    QString sql = QStringLiteral("SELECT * FROM tracks");
    if (!where.text.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.text;
    }
    sql += QStringLiteral(" ORDER BY ") + SmartPlaylistOrders::orderByText(criteria.orderBy);
    if (criteria.orderBy != SmartPlaylistOrder::random) {
        // Tracks scanned together share their date added: within a tie they list as on their albums.
        sql += QStringLiteral(", album_title COLLATE NOCASE, album_id, disc_number, track_number, title_sort");
    }
    // The limit cuts after the ordering, so the columns added for ties also decide which of
    // several equal tracks still gets in. In SQLite 0 gives no rows and a negative number sets no
    // limit.
    if (criteria.limit) {
        sql += QStringLiteral(" LIMIT ") + QString::number(*criteria.limit);
    }
    return {sql, where.params};
}

SmartPlaylistQuery::Condition SmartPlaylistQuery::countStatement(const SmartPlaylistCriteria& criteria,
                                                                 double nowSeconds) {
    Condition where = whereClause(criteria.matchAll, criteria.rules, nowSeconds);
    QString sql = QStringLiteral("SELECT COUNT(*) as count FROM tracks");
    if (!where.text.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where.text;
    }
    return {sql, where.params};
}
