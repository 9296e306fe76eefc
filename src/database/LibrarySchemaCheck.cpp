/*
 * Judges a library file through a read-only SQLite handle, without running any schema step on it.
 * check() goes from the coarse to the fine: the file exists, its schema can be read, its pages
 * pass the quick check, its version is not too new, its columns are ours. Both public readers
 * collect the file's tables and columns with columnsOf() first and pass them to versionFrom(), so
 * the schema is read once per call. The columns to compare with come from a scratch database in
 * memory, built once per process.
 */
#include "database/LibrarySchemaCheck.h"

#include "database/DatabaseSchema.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <sqlite3.h>

namespace {

using Columns = QHash<QString, QSet<QString>>;

// A read-only handle that is closed on every path out.
class ReadOnlyFile {
public:
    // SQLite reads the file's content only when a statement needs it, so a file that is no
    // database can still open here and fail later in columnsOf().
    explicit ReadOnlyFile(const QString& path) {
        opened_ =
            sqlite3_open_v2(path.toUtf8().constData(), &handle_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    }
    // SQLite usually hands out a handle even when opening fails, and it must be closed too;
    // closing a null handle does nothing.
    ~ReadOnlyFile() { sqlite3_close(handle_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool opened() const { return opened_; }
    sqlite3* handle() const { return handle_; }

    // The first column of every row as text; none when the statement fails (not a database, damage).
    std::optional<QStringList> column(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return std::nullopt;
        }
        QStringList values;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // The text belongs to SQLite and is valid only until the next step, so it is copied
            // here. A NULL becomes a null string and still takes its place in the list.
            values << (text ? QString::fromUtf8(text) : QString());
        }
        sqlite3_finalize(statement);
        // The loop also ends on an error. Rows read before it are dropped, so a partial answer is
        // never taken for a whole one.
        if (step != SQLITE_DONE) {
            return std::nullopt;
        }
        return values;
    }

private:
    sqlite3* handle_ = nullptr;
    bool opened_ = false;
};

// The tables of the file and their columns; none when its schema cannot be read.
std::optional<Columns> columnsOf(sqlite3* handle) {
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                      "WHERE m.type = 'table' AND m.sql NOT LIKE 'CREATE VIRTUAL%'";
    if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    Columns columns;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* table = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const auto* column = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        columns[QString::fromUtf8(table)].insert(QString::fromUtf8(column));
    }
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) {
        return std::nullopt;
    }
    return columns;
}

// The tables and columns our own statements make, read from a scratch database built with them, so
// the check never drifts from the schema.
const Columns& expectedColumns() {
    // A static local is initialised once, even when several threads arrive together; later calls
    // return the same map.
    static const Columns expected = [] {
        sqlite3* scratch = nullptr;
        Columns columns;
        if (sqlite3_open(":memory:", &scratch) == SQLITE_OK) {
            for (const QString& statement : DatabaseSchema::tableStatements()) {
                sqlite3_exec(scratch, statement.toUtf8().constData(), nullptr, nullptr, nullptr);
            }
            columns = columnsOf(scratch).value_or(Columns());
        }
        sqlite3_close(scratch);
        return columns;
    }();
    return expected;
}

// The first row of schema_version decides. Without that table, or when it has no rows, the lyrics
// column of tracks does: with it the file counts as current, without it as 0.
std::int64_t versionFrom(const ReadOnlyFile& file, const Columns& present) {
    if (present.contains(QStringLiteral("schema_version"))) {
        const QStringList rows = file.column("SELECT version FROM schema_version").value_or(QStringList());
        if (!rows.isEmpty()) {
            return rows.first().toLongLong();
        }
    }
    const bool legacyCurrent = present.value(QStringLiteral("tracks")).contains(QStringLiteral("lyrics"));
    return legacyCurrent ? DatabaseSchema::currentVersion : 0;
}

// Every table of ours that the file has must have our columns (the opening makes missing tables but
// cannot add columns to them), tracks must be there, and a file past the first migration must have
// its columns too.
bool holdsOurSchema(const Columns& present, std::int64_t version) {
    if (!present.contains(QStringLiteral("tracks"))) {
        return false;
    }
    const Columns& expected = expectedColumns();
    for (auto table = expected.cbegin(); table != expected.cend(); ++table) {
        const auto found = present.constFind(table.key());
        // A table the file lacks is passed over, and extra columns in a found table do no harm;
        // only a column of ours missing from a table that is there fails the file.
        if (found != present.cend() && !found->contains(table.value())) {
            return false;
        }
    }
    // A file at version 0 skips this test, as it has not been through the first migration.
    if (version >= 1) {
        const QSet<QString> tracks = present.value(QStringLiteral("tracks"));
        for (const auto& column : DatabaseSchema::migrationOneColumns()) {
            if (!tracks.contains(QLatin1String(column.name))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Asks only for a readable schema with a tracks table. A damaged page elsewhere or a version newer
// than ours does not stop it, so a number from here does not mean that check() would pass the
// file.
std::optional<std::int64_t> LibrarySchemaCheck::storedVersion(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    ReadOnlyFile file(path);
    const std::optional<Columns> present = file.opened() ? columnsOf(file.handle()) : std::nullopt;
    if (!present || !present->contains(QStringLiteral("tracks"))) {
        return std::nullopt;
    }
    return versionFrom(file, *present);
}

LibrarySchemaCheck::Verdict LibrarySchemaCheck::check(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return Verdict::missing;
    }
    ReadOnlyFile file(path);
    if (!file.opened()) {
        return Verdict::notALibrary;
    }
    const std::optional<Columns> present = columnsOf(file.handle());
    if (!present) {
        // The header is not SQLite's, or the schema pages themselves are unreadable.
        const int code = sqlite3_errcode(file.handle());
        return code == SQLITE_CORRUPT ? Verdict::damaged : Verdict::notALibrary;
    }
    const std::optional<QStringList> quick = file.column("PRAGMA quick_check");
    // quick_check answers with a single row "ok" or with rows describing problems. An empty answer
    // gives an empty string here and counts as damage as well.
    if (!quick || quick->value(0) != QStringLiteral("ok")) {
        return Verdict::damaged;
    }
    const std::int64_t version = versionFrom(file, *present);
    // Comes before the column test, so a file one version ahead is reported as newer even if its
    // tables have changed shape.
    if (version > DatabaseSchema::currentVersion) {
        return Verdict::newerVersion;
    }
    return holdsOurSchema(*present, version) ? Verdict::usable : Verdict::notALibrary;
}

QString LibrarySchemaCheck::describe(Verdict verdict) {
    switch (verdict) {
    case Verdict::usable:
        return QString();
    case Verdict::missing:
        return QStringLiteral("does not exist");
    case Verdict::damaged:
        return QStringLiteral("is damaged");
    case Verdict::notALibrary:
        return QStringLiteral("is not a Velmora library");
    case Verdict::newerVersion:
        return QStringLiteral("was made by a newer Velmora");
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new verdict is not handled.
    return QString();
}

Status LibrarySchemaCheck::checkStatus(const QString& path) {
    const Verdict verdict = check(path);
    return verdict == Verdict::usable ? Status::success() : Status::failure(describe(verdict));
}
