#include "scripting/EffectsBinding.h"

#include "effects/EffectChainManager.h"

// Placeholder answers until the chain is wired in: an empty chain, and every call a no-op.
EffectsBinding::EffectsBinding(EffectChainManager& chain) : chain_(chain) {}

QVariantList EffectsBinding::chain() const {
    QVariantList entries;
    for (int i = 0; i < 8; ++i) entries.append(QVariant::fromValue(nullptr));
    return entries;
}

void EffectsBinding::bypass(double, bool) {}

void EffectsBinding::setParameter(double, double, double) {}

double EffectsBinding::getParameter(double, double) const {
    return 0;
}

void EffectsBinding::loadPreset(double, const QVariant&, const QString&) {}
