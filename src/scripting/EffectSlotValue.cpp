/*
 * Copies a slot's state into a map of plain values, a snapshot that later changes to the slot do
 * not alter.
 */
#include "scripting/EffectSlotValue.h"

#include "effects/EffectSlot.h"

#include <QVariantMap>

QVariant EffectSlotValue::of(const std::shared_ptr<EffectSlot>& slot) {
    if (!slot) {
        // Holds a null pointer, which is not the same as an invalid QVariant.
        return QVariant::fromValue(nullptr);
    }
    return QVariantMap{
        {QStringLiteral("type"), EffectSlotTypes::rawValue(slot->slotType())},
        {QStringLiteral("name"), slot->displayName()},
        {QStringLiteral("manufacturer"), slot->manufacturerName()},
        {QStringLiteral("isBypassed"), slot->isBypassed()},
    };
}
