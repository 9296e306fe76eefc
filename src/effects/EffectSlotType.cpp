/*
 * Translates slot kinds to their stored names and back through a single table, so the two
 * directions cannot disagree.
 */
#include "effects/EffectSlotType.h"

#include <array>
#include <utility>

namespace {
// A new kind needs a row here and a larger array size. Changing a name makes entries already saved
// under the old one unrecognisable.
const std::array<std::pair<EffectSlotType, const char*>, 5> kRawValues{{
    {EffectSlotType::eq, "eq"},
    {EffectSlotType::reverb, "reverb"},
    {EffectSlotType::delay, "delay"},
    {EffectSlotType::timePitch, "timePitch"},
    {EffectSlotType::auPlugin, "auPlugin"},
}};
} // namespace

QString EffectSlotTypes::rawValue(EffectSlotType type) {
    for (const auto& [t, raw] : kRawValues) {
        if (t == type) {
            return QString::fromLatin1(raw);
        }
    }
    return {};
}

std::optional<EffectSlotType> EffectSlotTypes::fromRawValue(const QString& raw) {
    for (const auto& [t, name] : kRawValues) {
        if (raw == QLatin1String(name)) {
            return t;
        }
    }
    return std::nullopt;
}
