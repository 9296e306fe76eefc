#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>

// The "trackIds" of a notification's user info: a list of 64-bit ids, or a variant list of whole
// numbers. None when the key is absent or holds anything else.
inline std::optional<QList<std::int64_t>> trackIdList(const QVariantMap& userInfo) {
    const auto found = userInfo.constFind(QStringLiteral("trackIds"));
    if (found == userInfo.constEnd()) {
        return std::nullopt;
    }
    const QVariant& value = *found;
    if (value.metaType() == QMetaType::fromType<QList<std::int64_t>>()) {
        return value.value<QList<std::int64_t>>();
    }
    if (value.metaType() == QMetaType::fromType<QList<qlonglong>>()) {
        const QList<qlonglong> ids = value.value<QList<qlonglong>>();
        return QList<std::int64_t>(ids.begin(), ids.end());
    }
    if (value.metaType() != QMetaType::fromType<QVariantList>()) {
        return std::nullopt;
    }
    QList<std::int64_t> ids;
    for (const QVariant& entry : value.toList()) {
        switch (entry.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            ids << entry.toLongLong();
            break;
        default:
            return std::nullopt;
        }
    }
    return ids;
}
