#include "scripting/EffectsBinding.h"

#include "effects/AUPluginSlot.h"
#include "effects/EffectChainManager.h"
#include "scripting/EffectSlotValue.h"
#include "scripting/ScriptConsoleManager.h"
#include "shared/DispatchQueue.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A JavaScript number taken as an integer in [low, high]. A fraction is cut toward zero, as
// JavaScript's ToInt32 does; NaN, the infinities and numbers outside the range after the cut are
// refused instead of being wrapped modulo 2^32 (ToInt32 would make 2^32 + 1 into slot 1).
std::optional<int> integerIn(double value, int low, int high) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    if (whole < low || whole > high) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}

std::optional<Lv2ControlPort> portAt(const AUPluginSlot& slot, double address) {
    const std::optional<int> index = integerIn(address, 0, std::numeric_limits<int>::max());
    if (!index) {
        return std::nullopt;
    }
    for (Lv2ControlPort& port : slot.controlPorts()) {
        if (port.portIndex == *index) {
            return std::move(port);
        }
    }
    return std::nullopt;
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A number is a position in the catalogue's order, a string an exact label (the first preset
// with it); a string of digits is a label too.
std::optional<Lv2Preset> choose(const std::vector<Lv2Preset>& presets, const QVariant& preset) {
    if (isNumber(preset)) {
        const int last = static_cast<int>(presets.size()) - 1;
        const std::optional<int> index = integerIn(preset.toDouble(), 0, last);
        return index ? std::optional<Lv2Preset>(presets[static_cast<std::size_t>(*index)]) : std::nullopt;
    }
    if (preset.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString label = preset.toString();
    const auto it =
        std::find_if(presets.begin(), presets.end(), [&](const Lv2Preset& p) { return p.label == label; });
    return it == presets.end() ? std::nullopt : std::optional<Lv2Preset>(*it);
}

} // namespace

static_assert(EffectChainManager::kSlotCount == 8, "one pending bypass per slot");

EffectsBinding::EffectsBinding(EffectChainManager& chain, ScriptConsoleManager* console)
    : chain_(chain), console_(console ? *console : ScriptConsoleManager::shared()) {}

QVariantList EffectsBinding::chain() const {
    QVariantList entries;
    const auto& chainSlots = chain_.effectSlots();
    for (std::size_t i = 0; i < chainSlots.size(); ++i) {
        QVariant entry = EffectSlotValue::of(chainSlots[i]);
        const std::optional<bool> bypassed =
            i < pendingBypass_.size() ? pendingBypass_[i].value() : std::nullopt;
        if (bypassed && entry.metaType().id() == QMetaType::QVariantMap) {
            QVariantMap object = entry.toMap();
            object.insert(QStringLiteral("isBypassed"), *bypassed);
            entry = object;
        }
        entries.append(entry);
    }
    return entries;
}

std::shared_ptr<EffectSlot> EffectsBinding::slotAt(double slotIndex) const {
    const std::optional<int> index = integerIn(slotIndex, 0, EffectChainManager::kSlotCount - 1);
    return index ? chain_.effectSlots()[static_cast<std::size_t>(*index)] : nullptr;
}

std::shared_ptr<AUPluginSlot> EffectsBinding::pluginAt(double slotIndex) const {
    return std::dynamic_pointer_cast<AUPluginSlot>(slotAt(slotIndex));
}

void EffectsBinding::bypass(double slotIndex, bool isBypassed) {
    const std::optional<int> index = integerIn(slotIndex, 0, EffectChainManager::kSlotCount - 1);
    if (!index) {
        return;
    }
    std::function<void()> landed = pendingBypass_[static_cast<std::size_t>(*index)].begin(isBypassed);
    // Checked where the chain is edited: two calls in a row toggle (and save) once.
    DispatchQueue::main().async(
        [chain = QPointer<EffectChainManager>(&chain_), i = *index, isBypassed, landed = std::move(landed)] {
            if (chain) {
                const auto slot = chain->effectSlots()[static_cast<std::size_t>(i)];
                if (slot && slot->isBypassed() != isBypassed) {
                    chain->toggleBypass(i);
                }
            }
            landed();
        });
}

void EffectsBinding::setParameter(double slotIndex, double address, double value) {
    const auto slot = pluginAt(slotIndex);
    if (!slot || !std::isfinite(value)) {
        return;
    }
    if (const auto port = portAt(*slot, address)) {
        // Clamped as an instance clamps, so the value kept while nothing plays reads back the same;
        // in double, since a double beyond float's range has no float.
        const double low = std::min(port->minimum, port->maximum);
        const double high = std::max(port->minimum, port->maximum);
        slot->setParameter(port->symbol, static_cast<float>(std::clamp(value, low, high)));
    }
}

double EffectsBinding::getParameter(double slotIndex, double address) const {
    const auto slot = pluginAt(slotIndex);
    if (!slot) {
        return 0;
    }
    const auto port = portAt(*slot, address);
    return port ? slot->parameter(port->symbol).value_or(0.0f) : 0.0;
}

void EffectsBinding::loadPreset(double slotIndex, const QVariant& preset, const QString& type) {
    const auto slot = pluginAt(slotIndex);
    if (!slot) {
        return;
    }
    if (type == QLatin1String("user")) {
        console_.log(QStringLiteral("User presets not yet supported"), QStringLiteral("effects.loadPreset"),
                     ConsoleLevel::warn);
        return;
    }
    if (type != QLatin1String("factory")) {
        return;
    }
    if (const auto chosen = choose(slot->presets(), preset); chosen && slot->applyPreset(*chosen)) {
        relinkForPresetState();
    }
}

// Fresh instances take the preset's state before they run; the running ones are left untouched.
void EffectsBinding::relinkForPresetState() {
    DispatchQueue::main().async([chain = QPointer<EffectChainManager>(&chain_)] {
        if (chain) {
            chain->rebuildAllEngines();
        }
    });
}
