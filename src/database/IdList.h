#pragma once

#include "database/DatabaseValue.h"

#include <QString>

#include <cstdint>
#include <vector>

class DatabaseManager;

// A list of row ids passed to a statement as one parameter: "id IN (SELECT value FROM json_each(?))".
namespace IdList {

// The ids as a JSON array.
QString parameter(const std::vector<std::int64_t>& ids);
// The rows of `table` (a name written in the code) with those ids, in the order of `ids`; on the queue.
DatabaseRows rowsInOrderOnQueue(DatabaseManager& db, const char* table, const std::vector<std::int64_t>& ids);

} // namespace IdList
