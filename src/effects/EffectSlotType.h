#pragma once

#include <QString>

#include <optional>

// The kinds of chain slot, written in chain files as their raw names.
enum class EffectSlotType { eq, reverb, delay, timePitch, auPlugin };

namespace EffectSlotTypes {
QString rawValue(EffectSlotType type);
// Exact and case-sensitive: "EQ" is no type.
std::optional<EffectSlotType> fromRawValue(const QString& raw);
} // namespace EffectSlotTypes
