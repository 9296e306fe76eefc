#pragma once

#include <cstdint>
#include <vector>

struct sqlite3;

// An aggregate SQL function, integer_list(x), that gathers a column's integers into one blob inside
// the statement: a large set of ids (every full-text match of a short prefix) reaches the caller in
// one row instead of one step, one column read and one callback per id.
namespace IntegerListAggregate {

// The name the statements use.
inline constexpr const char* kName = "integer_list";

// Makes integer_list available on the connection; statements stored in a database file (triggers,
// views) may not call it.
bool install(sqlite3* db);

// The integers of a blob that integer_list gave, in the order the rows came; nothing for an empty or
// NULL result, and nothing for a blob no whole number of integers long.
std::vector<std::int64_t> unpack(const void* blob, int bytes);

} // namespace IntegerListAggregate
