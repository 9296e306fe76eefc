#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include "scripting/PendingWrite.h"

#include <array>
#include <memory>

class AUPluginSlot;
class EffectChainManager;
class EffectSlot;
class ScriptConsoleManager;

// What a script can do with the effect chain, without any JavaScript: the script layer converts its
// arguments and results. Slots are 0 to 7; numbers arrive as the doubles JavaScript has and are
// checked here. Every missing slot, parameter or preset ends a call silently (0 for getParameter).
// Plug-in parameters are addressed by the control port's index and always go through the slot, so
// they reach every live instance and, with nothing playing, the next one. Called on the scripting
// thread; bypass and the re-link a preset's state needs run on the main queue.
class EffectsBinding {
public:
    // `console` gets the one warning ("user" presets); the shared console unless a test gives its own.
    explicit EffectsBinding(EffectChainManager& chain, ScriptConsoleManager* console = nullptr);

    // Eight entries in slot order: the slot's object (a QVariantMap), or a null QVariant
    // (QVariant::fromValue(nullptr)) for an empty slot.
    QVariantList chain() const;
    void bypass(double slotIndex, bool isBypassed);
    // The value is clamped to the port's range; one that is not finite is ignored.
    void setParameter(double slotIndex, double address, double value);
    // A live instance's value, else the value kept by the slot, else 0.
    double getParameter(double slotIndex, double address) const;
    // type "factory": preset is a number (an index into the plug-in's presets sorted by label, then
    // URI; any numeric QVariant) or a QString (an exact label); anything else, a boolean included,
    // chooses nothing. type "user": a warning in the console, on any plug-in slot.
    void loadPreset(double slotIndex, const QVariant& preset, const QString& type);

private:
    std::shared_ptr<EffectSlot> slotAt(double slotIndex) const;
    std::shared_ptr<AUPluginSlot> pluginAt(double slotIndex) const;
    void relinkForPresetState();

    EffectChainManager& chain_;
    ScriptConsoleManager& console_;
    // What scripts set last while it is on its way to the main thread, so chain() reads it back.
    std::array<PendingWrite<bool>, 8> pendingBypass_;
};
