#pragma once

#include <cassert>
#include <concepts>
#include <optional>
#include <utility>

// What an edit does to one field: leaves it alone, sets it, or clears it. An optional alone cannot say
// "clear", and an editor that empties a field means exactly that.
template <class T> class FieldChange {
public:
    FieldChange() = default;
    // Assigning a value sets the field, so `changes.genre = "Jazz"` reads as it should.
    template <class U>
    requires std::constructible_from<T, U&&> &&
        (!std::same_as<std::remove_cvref_t<U>, FieldChange>)FieldChange(U&& value)
        : value_(T(std::forward<U>(value))), kind_(Kind::set) {}

    static FieldChange unchanged() { return {}; }
    static FieldChange clear() {
        FieldChange change;
        change.kind_ = Kind::clear;
        return change;
    }
    // Set when there is a value, cleared when there is none.
    static FieldChange setOrClear(std::optional<T> value) {
        return value ? FieldChange(std::move(*value)) : clear();
    }

    bool isUnchanged() const { return kind_ == Kind::unchanged; }
    bool isSet() const { return kind_ == Kind::set; }
    bool isClear() const { return kind_ == Kind::clear; }
    const T& value() const {
        assert(isSet());
        return *value_;
    }
    // The field's new state when it changes: the value, or nothing for a clear.
    std::optional<T> newValue() const { return value_; }

    bool operator==(const FieldChange&) const = default;

private:
    enum class Kind { unchanged, set, clear };
    std::optional<T> value_;
    Kind kind_ = Kind::unchanged;
};
