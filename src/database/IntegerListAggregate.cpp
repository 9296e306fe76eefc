#include "database/IntegerListAggregate.h"

#include <sqlite3.h>

#include <cstring>

namespace IntegerListAggregate {
namespace {

// Lives in SQLite's per-aggregate memory, zeroed when the first row arrives.
struct Gathered {
    std::int64_t* values;
    sqlite3_uint64 count;
    sqlite3_uint64 capacity;
};

void step(sqlite3_context* context, int, sqlite3_value** arguments) {
    auto* gathered = static_cast<Gathered*>(sqlite3_aggregate_context(context, sizeof(Gathered)));
    if (!gathered) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (gathered->count == gathered->capacity) {
        const sqlite3_uint64 grown = gathered->capacity == 0 ? 256 : gathered->capacity * 2;
        void* larger = sqlite3_realloc64(gathered->values, grown * sizeof(std::int64_t));
        if (!larger) {
            sqlite3_result_error_nomem(context);
            return;
        }
        gathered->values = static_cast<std::int64_t*>(larger);
        gathered->capacity = grown;
    }
    gathered->values[gathered->count++] = sqlite3_value_int64(arguments[0]);
}

// Also called when the statement stops early or fails, so the buffer is always released.
void final(sqlite3_context* context) {
    auto* gathered = static_cast<Gathered*>(sqlite3_aggregate_context(context, 0));
    if (!gathered || gathered->count == 0) {
        if (gathered) {
            sqlite3_free(gathered->values);
        }
        sqlite3_result_null(context);
        return;
    }
    // SQLite takes the buffer over and frees it with the result.
    sqlite3_result_blob64(context, gathered->values, gathered->count * sizeof(std::int64_t), sqlite3_free);
}

} // namespace

bool install(sqlite3* db) {
    return sqlite3_create_function_v2(db, kName, 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr, step,
                                      final, nullptr) == SQLITE_OK;
}

std::vector<std::int64_t> unpack(const void* blob, int bytes) {
    if (!blob || bytes <= 0 || bytes % static_cast<int>(sizeof(std::int64_t)) != 0) {
        return {};
    }
    std::vector<std::int64_t> values(static_cast<size_t>(bytes) / sizeof(std::int64_t));
    std::memcpy(values.data(), blob, static_cast<size_t>(bytes));
    return values;
}

} // namespace IntegerListAggregate
