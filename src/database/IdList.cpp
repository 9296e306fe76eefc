/*
 * Fetches many rows by id with one bound JSON text, so the statement has a single parameter
 * however many ids there are, then puts the rows back in the caller's order.
 */
#include "database/IdList.h"

#include "database/DatabaseManager.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

namespace IdList {

QString parameter(const std::vector<std::int64_t>& ids) {
    QJsonArray list;
    for (std::int64_t id : ids) {
        list.append(static_cast<qint64>(id));
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

DatabaseRows rowsInOrderOnQueue(DatabaseManager& db, const char* table,
                                const std::vector<std::int64_t>& ids) {
    if (ids.empty()) {
        return {};
    }
    // Maps each id to its slot in the result. A repeated id keeps its last place: for 5, 9, 5 the
    // row of 5 goes to slot 2, and the result is 9, 5.
    QHash<std::int64_t, qsizetype> position;
    position.reserve(static_cast<qsizetype>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        position.insert(ids[i], static_cast<qsizetype>(i));
    }
    std::vector<std::optional<DatabaseRow>> inOrder(ids.size());
    // IN promises no row order, hence the slots. The table name cannot be a bound parameter, so it
    // is written into the text.
    const DatabaseRows rows =
        db.queryOnQueue(QStringLiteral("SELECT * FROM %1 WHERE id IN (SELECT value FROM json_each(?))")
                            .arg(QLatin1String(table)),
                        {parameter(ids)});
    for (const DatabaseRow& row : rows) {
        const auto id = row.value(QStringLiteral("id")).integer();
        if (id && position.contains(*id)) {
            inOrder[static_cast<size_t>(position.value(*id))] = row;
        }
    }
    DatabaseRows result;
    result.reserve(rows.size());
    // Slots of ids without a row, and the earlier slots of repeated ids, stay empty and are
    // skipped, so the result can be shorter than the id list.
    for (auto& row : inOrder) {
        if (row) {
            result.append(std::move(*row));
        }
    }
    return result;
}

} // namespace IdList
