/*
 * Converts values between scripts and Qt by testing their type first, so that what does not fit
 * becomes nothing or undefined instead of being coerced. toJs calls itself for the entries of maps
 * and lists, building new objects in the given engine; the other two need no engine.
 */
#include "platform/js/JsValues.h"

#include <QJSEngine>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace JsValues {

std::optional<std::int64_t> integer(const QJSValue& value) {
    if (!value.isNumber()) {
        return std::nullopt;
    }
    const double number = value.toNumber();
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    // NaN and the infinities must be refused before the cast, which is undefined for them. 3.7
    // fails the trunc test, while 5.0 and 2^53 itself pass.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > exactLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

QJSValue toJs(QJSEngine& engine, const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QJSValue(QJSValue::UndefinedValue);
    case QMetaType::Nullptr:
        return QJSValue(QJSValue::NullValue);
    case QMetaType::Bool:
        return QJSValue(value.toBool());
    case QMetaType::QString:
        return QJSValue(value.toString());
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QJSValue object = engine.newObject();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object.setProperty(it.key(), toJs(engine, it.value()));
        }
        return object;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        QJSValue array = engine.newArray(static_cast<quint32>(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), toJs(engine, list[i]));
        }
        return array;
    }
    default:
        break;
    }
    bool isNumber = false;
    const double number = value.toDouble(&isNumber);
    return isNumber ? QJSValue(number) : QJSValue(QJSValue::UndefinedValue);
}

QVariant numberOrString(const QJSValue& value) {
    if (value.isNumber()) {
        return value.toNumber();
    }
    if (value.isString()) {
        return value.toString();
    }
    return {};
}

} // namespace JsValues
