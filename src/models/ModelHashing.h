#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

// Field-by-field hashing for the model values; an absent optional hashes apart from every present value.
namespace ModelHashing {

template <class T> size_t hashOne(size_t seed, const T& value) { return qHash(value, seed); }

inline size_t hashOne(size_t seed, double value) { return qHash(value, seed); }

template <class T> size_t hashOne(size_t seed, const std::optional<T>& value) {
    return value ? hashOne(qHash(1, seed), *value) : qHash(0, seed);
}

template <class... Fields> size_t combine(size_t seed, const Fields&... fields) {
    QtPrivate::QHashCombine mix;
    ((seed = mix(seed, hashOne(0, fields))), ...);
    return seed;
}

} // namespace ModelHashing
