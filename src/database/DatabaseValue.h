#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <concepts>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

namespace database_detail {
template <class T>
concept BindableInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                          !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                          !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;
} // namespace database_detail

// One dynamically typed SQLite value: a statement parameter or a column of a result row.
// Only the kinds SQLite stores without loss can be made: a 64-bit integer (every integer type widens,
// a boolean becomes 0 or 1), a double, a text or null. Anything else (a date, a float, an enum) does not
// compile, so a value is never silently bound as NULL; dates go in as seconds since 1970.
class DatabaseValue {
public:
    enum class Type { null, integer, real, text };

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) {}
    DatabaseValue(std::nullopt_t) {}
    DatabaseValue(bool flag) : data_(std::int64_t{flag ? 1 : 0}) {}
    template <class T>
        requires database_detail::BindableInteger<T>
    DatabaseValue(const T& number) : data_(static_cast<std::int64_t>(number)) {}
    DatabaseValue(double number) : data_(number) {}
    DatabaseValue(const QString& text) : data_(text) {}
    DatabaseValue(QString&& text) : data_(std::move(text)) {}
    DatabaseValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    // An absent optional is null; a present one is its value, which must itself be bindable.
    template <class T>
        requires std::is_constructible_v<DatabaseValue, const T&>
    DatabaseValue(const std::optional<T>& value) {
        if (value) {
            *this = DatabaseValue(*value);
        }
    }
    // Every other kind of value is refused at compile time.
    template <class T> DatabaseValue(const T&) = delete;

    static DatabaseValue null() { return {}; }

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::null; }

    // Each accessor answers only for a value of exactly its kind: an integer is no double and no text.
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    std::optional<QString> text() const;

    bool operator==(const DatabaseValue&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, QString> data_;
};

using DatabaseParams = QList<DatabaseValue>;

// A result row by column name. A later column of the same name replaces an earlier one; BLOB columns
// are left out, so a missing key and a NULL column are told apart with contains().
using DatabaseRow = QHash<QString, DatabaseValue>;
using DatabaseRows = QList<DatabaseRow>;
