#pragma once

#include "scripting/ScriptBridge.h"

#include <QJSValue>
#include <QObject>

#include <memory>

class ScriptContext;
struct ScriptServices;

// `velmora.effects`: the script side of EffectsBinding. Arguments go over as the numbers, flags and
// texts JavaScript has (the binding checks them); results come back as arrays, objects, null and numbers.
class EffectsBridge : public ScriptBridge {
    Q_OBJECT

public:
    using ScriptBridge::ScriptBridge;

    static JsOutcome make(ScriptContext& context, std::shared_ptr<ScriptServices> services);

    Q_INVOKABLE QJSValue chain() const;
    Q_INVOKABLE void bypass(const QJSValue& slotIndex, const QJSValue& isBypassed);
    Q_INVOKABLE void setParameter(const QJSValue& slotIndex, const QJSValue& address, const QJSValue& value);
    Q_INVOKABLE double getParameter(const QJSValue& slotIndex, const QJSValue& address) const;
    Q_INVOKABLE void loadPreset(const QJSValue& slotIndex, const QJSValue& preset, const QJSValue& type);
};
