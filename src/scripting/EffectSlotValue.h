#pragma once

#include <QVariant>

#include <memory>

class EffectSlot;

// The object a script sees for one chain position: "type", "name", "manufacturer" and
// "isBypassed" (a true boolean) for a filled slot, a null QVariant for an empty one.
namespace EffectSlotValue {

QVariant of(const std::shared_ptr<EffectSlot>& slot);

} // namespace EffectSlotValue
