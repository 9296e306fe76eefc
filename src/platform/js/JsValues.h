#pragma once

#include <QJSValue>
#include <QVariant>

#include <cstdint>
#include <optional>

class QJSEngine;

// Explicit conversions between script values and ours. Qt's own would round 3.7 to 4 and turn NaN
// into INT64_MIN when asked for an integer, and would not tell null from undefined.
namespace JsValues {

// A number with no fraction within the range a double holds exactly; nothing for anything else.
std::optional<std::int64_t> integer(const QJSValue& value);

// Maps become new objects, lists arrays; a null QVariant (std::nullptr_t) is null and an invalid one
// (no result) undefined; integers become numbers.
QJSValue toJs(QJSEngine& engine, const QVariant& value);

// A number as a double, a string as a QString, anything else an invalid QVariant.
QVariant numberOrString(const QJSValue& value);

} // namespace JsValues
