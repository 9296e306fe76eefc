#pragma once

#include "database/DatabaseValue.h"
#include "shared/Result.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3_stmt;
class SqliteConnection;

// One prepared statement, borrowed from its connection's cache and handed back (reset) when it goes
// out of scope. Only the first statement of a text is compiled.
class SqliteStatement {
public:
    SqliteStatement(SqliteConnection* connection, QString sql, sqlite3_stmt* statement);
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    ~SqliteStatement();

    // Binds the parameters to ?1, ?2 ... in order.
    Status bind(const DatabaseParams& params);
    // One parameter at a time, for a bulk writer whose values are ready made: text is bound as the
    // bytes are, without a copy, so they must stay unchanged until the statement has run. False when
    // SQLite refused the value.
    bool bindNull(int index);
    bool bindInteger(int index, std::optional<std::int64_t> value); // nothing binds NULL
    bool bindReal(int index, std::optional<double> value);
    bool bindUtf8(int index, const std::optional<QByteArray>& text);
    // SQLite's result code: SQLITE_ROW, SQLITE_DONE or an error.
    int step();
    // The current row after step() gave SQLITE_ROW.
    DatabaseRow row();
    // One integer column of the current row, without building the row (0 for NULL).
    std::int64_t integerColumn(int column) const;

    // The current row's columns one by one, read as row() reads them: each answers only for a value
    // of exactly its kind (NULL and BLOB answer nothing), text as row() decodes it.
    int columnCount() const;
    QString columnName(int column) const;
    std::optional<std::int64_t> integerAt(int column) const;
    std::optional<double> realAt(int column) const;
    std::optional<QString> textAt(int column) const;
    // A column that integer_list(...) made (see IntegerListAggregate); empty for anything else.
    std::vector<std::int64_t> integerListAt(int column) const;

private:
    SqliteConnection* connection_;
    QString sql_;
    sqlite3_stmt* statement_;
    QStringList columnNames_;
};
