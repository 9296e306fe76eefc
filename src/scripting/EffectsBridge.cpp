/*
 * Carries script calls on the effects object over to services_->effects. A call passes through a
 * JavaScript function with the public name, then through the bridge method of the same name, which
 * turns each QJSValue into a number, flag or text. No argument is rejected on this level: a slot
 * index left out arrives as undefined and goes on as NaN, not as slot 0.
 */
#include "scripting/EffectsBridge.h"

#include "platform/js/JsValues.h"
#include "platform/js/ScriptContext.h"
#include "scripting/ScriptServices.h"

namespace {

// Evaluates to a function that takes the bridge and returns the object scripts see, so the bridge
// itself stays hidden in the closure.
const QString shims = QStringLiteral(R"JS((function(bridge) {
    var effects = {};
    effects.chain = function() { return bridge.chain(); };
    effects.bypass = function(slotIndex, isBypassed) { bridge.bypass(slotIndex, isBypassed); };
    effects.setParameter = function(slotIndex, address, value) { bridge.setParameter(slotIndex, address, value); };
    effects.getParameter = function(slotIndex, address) { return bridge.getParameter(slotIndex, address); };
    effects.loadPreset = function(slotIndex, preset, type) { bridge.loadPreset(slotIndex, preset, type); };
    return effects;
}))JS");

} // namespace

JsOutcome EffectsBridge::make(ScriptContext& context, std::shared_ptr<ScriptServices> services) {
    return ScriptBridge::make<EffectsBridge>(context, std::move(services), shims);
}

QJSValue EffectsBridge::chain() const {
    return JsValues::toJs(context_.engine(), services_->effects.chain());
}

void EffectsBridge::bypass(const QJSValue& slotIndex, const QJSValue& isBypassed) {
    services_->effects.bypass(slotIndex.toNumber(), isBypassed.toBool());
}

void EffectsBridge::setParameter(const QJSValue& slotIndex, const QJSValue& address, const QJSValue& value) {
    services_->effects.setParameter(slotIndex.toNumber(), address.toNumber(), value.toNumber());
}

double EffectsBridge::getParameter(const QJSValue& slotIndex, const QJSValue& address) const {
    return services_->effects.getParameter(slotIndex.toNumber(), address.toNumber());
}

void EffectsBridge::loadPreset(const QJSValue& slotIndex, const QJSValue& preset, const QJSValue& type) {
    // A preset may be named by number or by text, so its kind is kept here; a type left out
    // becomes the text "undefined".
    services_->effects.loadPreset(slotIndex.toNumber(), JsValues::numberOrString(preset), type.toString());
}
