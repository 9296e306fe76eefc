/*
 * Pins down which C++ types turn into a DatabaseValue and what each value answers afterwards. The
 * first part is settled while compiling, the second by running the tests.
 */
#include "database/DatabaseValue.h"

#include <QByteArray>
#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <type_traits>

namespace {

enum class Colour { red };

// Kinds that would lose data (or mean nothing) as SQLite values do not compile.
static_assert(!std::is_constructible_v<DatabaseValue, QDateTime>);
// C++ would widen a float to double silently, so the type has to refuse it explicitly.
static_assert(!std::is_constructible_v<DatabaseValue, float>);
static_assert(!std::is_constructible_v<DatabaseValue, long double>);
static_assert(!std::is_constructible_v<DatabaseValue, Colour>);
static_assert(!std::is_constructible_v<DatabaseValue, QByteArray>);
static_assert(!std::is_constructible_v<DatabaseValue, std::optional<float>>);
// A pointer converts to bool by itself, so without a refusal any address would be stored as true.
static_assert(!std::is_constructible_v<DatabaseValue, void*>);
// Convertible asks for more than constructible: these kinds must work without naming the type, so
// that parameters can be listed as plain values.
static_assert(std::is_convertible_v<std::int32_t, DatabaseValue>);
static_assert(std::is_convertible_v<std::uint16_t, DatabaseValue>);
static_assert(std::is_convertible_v<std::int64_t, DatabaseValue>);
static_assert(std::is_convertible_v<bool, DatabaseValue>);
static_assert(std::is_convertible_v<double, DatabaseValue>);
static_assert(std::is_convertible_v<QString, DatabaseValue>);
static_assert(std::is_convertible_v<const char*, DatabaseValue>);
static_assert(std::is_convertible_v<std::optional<std::int64_t>, DatabaseValue>);
static_assert(std::is_convertible_v<std::nullptr_t, DatabaseValue>);

TEST(DatabaseValueTest, EachKindAnswersOnlyAsItself) {
    const DatabaseValue values[] = {DatabaseValue(), DatabaseValue(std::int32_t{3}), DatabaseValue(true),
                                    DatabaseValue(3.0), DatabaseValue("3")};
    EXPECT_TRUE(values[0].isNull());
    EXPECT_EQ(values[1].integer(), 3);
    // An integer is not offered as a real, nor 3.0 as an integer.
    EXPECT_FALSE(values[1].real());
    EXPECT_EQ(values[2].integer(), 1);
    EXPECT_EQ(values[3].real(), 3.0);
    EXPECT_FALSE(values[3].integer());
    // A string literal must end up as text; the built-in conversion from pointer to bool would
    // otherwise be preferred.
    EXPECT_EQ(values[4].text(), "3");
    EXPECT_FALSE(values[4].integer());
}

TEST(DatabaseValueTest, OptionalsAreNullWhenAbsentAndTheirValueWhenPresent) {
    EXPECT_TRUE(DatabaseValue(std::optional<QString>()).isNull());
    EXPECT_EQ(DatabaseValue(std::optional<QString>("x")).text(), "x");
    // The value inside an optional keeps its kind and its sign.
    EXPECT_EQ(DatabaseValue(std::optional<std::int64_t>(-9)).integer(), -9);
    EXPECT_EQ(DatabaseValue(std::optional<double>(0.5)).real(), 0.5);
}

} // namespace
