#pragma once

#include "audio/lv2/Lv2ControlPort.h"
#include "audio/lv2/Lv2Preset.h"
#include "effects/EffectSlot.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class Lv2Node;

// An LV2 plug-in in the chain, known by its URI. The slot owns the plug-in's state: it keeps the
// current control values, hands every change to each live instance in every engine, and gives
// each new instance the state it holds (taken from a live instance before one is made or torn
// down), so edits survive re-links, new tracks and restarts.
class AUPluginSlot : public EffectSlot, public std::enable_shared_from_this<AUPluginSlot> {
public:
    AUPluginSlot(QString lv2Uri, QString componentName, QString manufacturerName);

    const QString& lv2Uri() const { return uri_; }
    const QString& componentName() const { return componentName_; }

    EffectSlotType slotType() const override { return EffectSlotType::auPlugin; }
    QString displayName() const override { return componentName_; }
    QString manufacturerName() const override { return manufacturerName_; }
    bool isBypassed() const override;
    // Stores the flag, then applies it to every live instance.
    void setBypassed(bool bypassed) override;
    std::shared_ptr<AudioNode> createNode(std::uint64_t, const AudioFormat&) override { return nullptr; }
    void removeNode(std::uint64_t engineKey) override;
    std::shared_ptr<AudioNode> node(std::uint64_t engineKey) const override;
    bool makesNodesAsynchronously() const override { return true; }
    // On a worker: the instance for the stream, given the slot's state and bypass, recorded for
    // the engine; `completion` runs there with it, or with none when it could not be made.
    void instantiateNode(std::uint64_t engineKey, const AudioFormat& format,
                         NodeCompletion completion) override;

    // The state (lilv's Turtle) the next instance gets.
    std::optional<QString> savedState() const;
    void setSavedState(std::optional<QString> state);
    // What a save writes: a live instance's state, or the saved one when none lives.
    std::optional<QString> currentState() const;

    std::shared_ptr<Lv2Node> audioUnit(std::uint64_t engineKey) const;
    std::shared_ptr<Lv2Node> anyAudioUnit() const;

    // The plug-in's control inputs (empty when it is not installed), and their values.
    std::vector<Lv2ControlPort> controlPorts() const;
    void setParameter(const QString& symbol, float value);
    std::optional<float> parameter(const QString& symbol) const;

    // The plug-in's own presets, in the catalogue's order.
    std::vector<Lv2Preset> presets() const;
    // Port values go to the kept values and every live instance at once. A preset's state beyond
    // them is kept for the next instances only, never handed to one that may be running; true
    // when there was such state, and live instances need replacing (a re-link) to take it.
    bool applyPreset(const Lv2PresetContents& preset);
    // Reads one of presets() and applies it; false too when it cannot be read.
    bool applyPreset(const Lv2Preset& preset);

private:
    // A live instance, with the state epoch it was made in: once a preset's state is kept, older
    // instances no longer hold what the next one should start from.
    struct LiveNode {
        std::shared_ptr<Lv2Node> node;
        std::uint64_t epoch = 0;
    };

    void applyBypass();
    std::vector<std::shared_ptr<Lv2Node>> liveNodes() const;
    std::optional<LiveNode> anyLiveNode() const;
    // A node made in the current epoch: what it holds now is what the next instance starts from.
    void keepStateOf(const LiveNode& live);
    bool isCurrent(std::uint64_t epoch) const;

    const QString uri_;
    const QString componentName_;
    const QString manufacturerName_;

    // Guards bypassed_, savedState_, parameters_ and stateEpoch_; never held with nodesLock_ or while a
    // node or the plug-in host is called.
    mutable std::mutex stateLock_;
    bool bypassed_ = false;
    std::optional<QString> savedState_;
    std::map<QString, float> parameters_; // set through the slot, applied over the saved state
    std::uint64_t stateEpoch_ = 0;        // raised when a preset's state replaces the saved one

    mutable std::mutex nodesLock_;
    std::map<std::uint64_t, LiveNode> activeNodes_;
};
