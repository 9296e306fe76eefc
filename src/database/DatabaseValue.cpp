/*
 * Each accessor asks the variant for exactly one kind, so null or a value of another kind gives an
 * empty optional, without conversion or exception.
 */
#include "database/DatabaseValue.h"

std::optional<std::int64_t> DatabaseValue::integer() const {
    if (const auto* v = std::get_if<std::int64_t>(&data_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<double> DatabaseValue::real() const {
    if (const auto* v = std::get_if<double>(&data_)) {
        return *v;
    }
    return std::nullopt;
}

std::optional<QString> DatabaseValue::text() const {
    if (const auto* v = std::get_if<QString>(&data_)) {
        return *v;
    }
    return std::nullopt;
}
