/*
 * Carries values between DatabaseValue and the SQLite C API for one prepared statement. Parameters
 * are bound first, then step() moves to a row, and row() or the column readers take that row apart
 * before the next step. Text passes through FilePathCodec in bind(), row() and textAt(), while
 * bindUtf8 takes bytes that are already encoded. The object holds its statement until it is
 * destroyed, when the statement goes back to the connection, so the connection must outlive it.
 */
#include "database/SqliteStatement.h"

#include "database/IntegerListAggregate.h"

#include "database/SqliteConnection.h"
#include "shared/FilePathCodec.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(SqliteConnection* connection, QString sql, sqlite3_stmt* statement)
    : connection_(connection), sql_(std::move(sql)), statement_(statement) {}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : connection_(other.connection_), sql_(std::move(other.sql_)), statement_(other.statement_),
      columnNames_(std::move(other.columnNames_)) {
    // The source must forget the statement, or both destructors would give the same one back and
    // two later users could share it.
    other.statement_ = nullptr;
}

SqliteStatement::~SqliteStatement() {
    if (statement_) {
        connection_->giveBack(std::move(sql_), statement_);
    }
}

// SQLite numbers parameters from 1. Binding stops at the first value SQLite refuses, with the
// earlier ones already bound, so the statement should not be run after a failure.
Status SqliteStatement::bind(const DatabaseParams& params) {
    int index = 1;
    for (const DatabaseValue& value : params) {
        int rc = SQLITE_OK;
        switch (value.type()) {
        case DatabaseValue::Type::null:
            rc = sqlite3_bind_null(statement_, index);
            break;
        case DatabaseValue::Type::integer:
            rc = sqlite3_bind_int64(statement_, index, *value.integer());
            break;
        case DatabaseValue::Type::real:
            rc = sqlite3_bind_double(statement_, index, *value.real());
            break;
        case DatabaseValue::Type::text: {
            const QByteArray utf8 = FilePathCodec::encode(*value.text()); // file paths keep their bytes
            // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because utf8 is
            // destroyed at the end of this case, before the statement runs.
            rc = sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()),
                                   SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            return Status::failure(connection_->errorMessage());
        }
        ++index;
    }
    return {};
}

bool SqliteStatement::bindNull(int index) {
    return sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

bool SqliteStatement::bindInteger(int index, std::optional<std::int64_t> value) {
    return (value ? sqlite3_bind_int64(statement_, index, *value) : sqlite3_bind_null(statement_, index)) ==
           SQLITE_OK;
}

bool SqliteStatement::bindReal(int index, std::optional<double> value) {
    return (value ? sqlite3_bind_double(statement_, index, *value) : sqlite3_bind_null(statement_, index)) ==
           SQLITE_OK;
}

bool SqliteStatement::bindUtf8(int index, const std::optional<QByteArray>& text) {
    if (!text) {
        return bindNull(index);
    }
    // Never a null pointer, which would bind NULL in place of an empty text.
    const char* bytes = text->isNull() ? "" : text->constData();
    // SQLITE_STATIC stores only the pointer. The length is passed as well, so an empty text binds
    // as zero bytes and stays distinct from NULL.
    return sqlite3_bind_text(statement_, index, bytes, static_cast<int>(text->size()), SQLITE_STATIC) ==
           SQLITE_OK;
}

int SqliteStatement::step() {
    return sqlite3_step(statement_);
}

DatabaseRow SqliteStatement::row() {
    const int count = sqlite3_column_count(statement_);
    // Names are converted for the first row and reused for later ones. They are read again only
    // when the column count differs, so a thousand rows of six columns cost six conversions.
    if (columnNames_.size() != count) {
        columnNames_.clear();
        for (int i = 0; i < count; ++i) {
            columnNames_.append(QString::fromUtf8(sqlite3_column_name(statement_, i)));
        }
    }
    DatabaseRow row;
    row.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (sqlite3_column_type(statement_, i)) {
        case SQLITE_INTEGER:
            row.insert(columnNames_[i], DatabaseValue(sqlite3_column_int64(statement_, i)));
            break;
        case SQLITE_FLOAT:
            row.insert(columnNames_[i], DatabaseValue(sqlite3_column_double(statement_, i)));
            break;
        case SQLITE_TEXT: {
            // The text is fetched before its byte count, because sqlite3_column_text may convert
            // the value to UTF-8 and the count must describe that form.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, i));
            row.insert(columnNames_[i],
                       DatabaseValue(FilePathCodec::decode(text, sqlite3_column_bytes(statement_, i))));
            break;
        }
        case SQLITE_NULL:
            row.insert(columnNames_[i], DatabaseValue());
            break;
        default:
            // A BLOB has no DatabaseValue kind: it is left out, and an earlier column of its name stays.
            break;
        }
    }
    return row;
}

std::int64_t SqliteStatement::integerColumn(int column) const {
    return sqlite3_column_int64(statement_, column);
}

int SqliteStatement::columnCount() const {
    return sqlite3_column_count(statement_);
}

QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(statement_, column));
}

std::optional<std::int64_t> SqliteStatement::integerAt(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement_, column);
}

std::vector<std::int64_t> SqliteStatement::integerListAt(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_BLOB) {
        return {};
    }
    // For a blob of zero length SQLite returns a null pointer, together with a byte count of 0.
    const void* blob = sqlite3_column_blob(statement_, column);
    return IntegerListAggregate::unpack(blob, sqlite3_column_bytes(statement_, column));
}

std::optional<double> SqliteStatement::realAt(int column) const {
    // A whole number stored as INTEGER gives nothing here, even 180 for a length in seconds. A
    // query that wants it as a real has to cast it, as StatsDAO does with CAST(duration AS REAL).
    if (sqlite3_column_type(statement_, column) != SQLITE_FLOAT) {
        return std::nullopt;
    }
    return sqlite3_column_double(statement_, column);
}

std::optional<QString> SqliteStatement::textAt(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) {
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return FilePathCodec::decode(text, sqlite3_column_bytes(statement_, column));
}
