/*
 * Keeps one plug-in's settings and mirrors them into its live nodes, held by engine key. A change
 * to a parameter or the bypass is stored under stateLock_ first and then passed to nodes copied
 * out from under nodesLock_. A new node is made on a worker: it gets the saved state, then the set
 * parameters on top. Before that, and when a node is removed, a live node's state is captured into
 * the saved one, unless a preset has raised the epoch since that node was made.
 */
#include "effects/AUPluginSlot.h"

#include "audio/lv2/Lv2Node.h"
#include "audio/lv2/Lv2PresetCatalog.h"
#include "audio/lv2/Lv2World.h"
#include "shared/DispatchQueue.h"

AUPluginSlot::AUPluginSlot(QString lv2Uri, QString componentName, QString manufacturerName)
    : uri_(std::move(lv2Uri)), componentName_(std::move(componentName)),
      manufacturerName_(std::move(manufacturerName)) {}

bool AUPluginSlot::isBypassed() const {
    std::lock_guard guard(stateLock_);
    return bypassed_;
}

void AUPluginSlot::setBypassed(bool bypassed) {
    {
        // The lock has to end with this block: applyBypass reads the flag through isBypassed,
        // which takes the same non-recursive mutex.
        std::lock_guard guard(stateLock_);
        bypassed_ = bypassed;
    }
    applyBypass();
}

void AUPluginSlot::applyBypass() {
    const bool bypassed = isBypassed();
    for (const auto& n : liveNodes()) {
        n->setBypass(bypassed);
    }
}

// Hands out shared pointers so that callers can work on the nodes without the lock. A node removed
// meanwhile lives until the copy is gone.
std::vector<std::shared_ptr<Lv2Node>> AUPluginSlot::liveNodes() const {
    std::lock_guard guard(nodesLock_);
    std::vector<std::shared_ptr<Lv2Node>> out;
    for (const auto& [key, live] : activeNodes_) {
        out.push_back(live.node);
    }
    return out;
}

std::optional<AUPluginSlot::LiveNode> AUPluginSlot::anyLiveNode() const {
    std::lock_guard guard(nodesLock_);
    // The map is ordered, so this is the node with the lowest engine key.
    return activeNodes_.empty() ? std::nullopt : std::optional<LiveNode>(activeNodes_.begin()->second);
}

bool AUPluginSlot::isCurrent(std::uint64_t epoch) const {
    std::lock_guard guard(stateLock_);
    return epoch == stateEpoch_;
}

void AUPluginSlot::keepStateOf(const LiveNode& live) {
    // Captured before stateLock_ is taken, as the plug-in host is not called under it. An empty
    // result leaves the earlier saved state in place.
    QString state = Lv2World::shared().captureState(live.node->instance());
    if (state.isEmpty()) {
        return;
    }
    std::lock_guard guard(stateLock_);
    // Checked under the same lock as the store, so a preset applied during the capture wins. A
    // node made in epoch 0 is ignored once the epoch is 1.
    if (live.epoch == stateEpoch_) {
        savedState_ = std::move(state);
    }
}

void AUPluginSlot::removeNode(std::uint64_t engineKey) {
    // The node leaves the map under nodesLock_ but is captured after its release, since the two
    // locks are never held together. An unknown key changes nothing.
    std::optional<LiveNode> removed;
    {
        std::lock_guard guard(nodesLock_);
        if (auto it = activeNodes_.find(engineKey); it != activeNodes_.end()) {
            removed = std::move(it->second);
            activeNodes_.erase(it);
        }
    }
    // The instance goes: what it holds now is what the next one starts from.
    if (removed) {
        keepStateOf(*removed);
    }
}

std::shared_ptr<AudioNode> AUPluginSlot::node(std::uint64_t engineKey) const {
    return audioUnit(engineKey);
}

std::shared_ptr<Lv2Node> AUPluginSlot::audioUnit(std::uint64_t engineKey) const {
    std::lock_guard guard(nodesLock_);
    const auto it = activeNodes_.find(engineKey);
    return it == activeNodes_.end() ? nullptr : it->second.node;
}

std::shared_ptr<Lv2Node> AUPluginSlot::anyAudioUnit() const {
    const std::optional<LiveNode> live = anyLiveNode();
    return live ? live->node : nullptr;
}

std::optional<QString> AUPluginSlot::savedState() const {
    std::lock_guard guard(stateLock_);
    return savedState_;
}

void AUPluginSlot::setSavedState(std::optional<QString> state) {
    std::lock_guard guard(stateLock_);
    savedState_ = std::move(state);
}

std::optional<QString> AUPluginSlot::currentState() const {
    // After a preset has replaced the saved state, an older node no longer speaks for the slot,
    // and the saved state is used below.
    if (const auto live = anyLiveNode(); live && isCurrent(live->epoch)) {
        if (QString state = Lv2World::shared().captureState(live->node->instance()); !state.isEmpty()) {
            return state;
        }
    }
    std::optional<QString> state;
    std::map<QString, float> parameters;
    {
        std::lock_guard guard(stateLock_);
        state = savedState_;
        parameters = parameters_;
    }
    if (parameters.empty()) {
        return state;
    }
    // Values set while no instance lives are not in the saved state yet: a short-lived
    // instance folds them in.
    auto made = Lv2World::shared().instantiate(uri_, 48000, 1, 256);
    if (!made) {
        return state;
    }
    Lv2Instance& instance = *made.value();
    if (state) {
        Lv2World::shared().restoreState(instance, *state);
    }
    // Parameters come after the restore, which could otherwise overwrite them. A symbol the
    // plug-in does not have gives a negative index and is skipped.
    for (const auto& [symbol, value] : parameters) {
        if (const int index = instance.controlIndex(symbol); index >= 0) {
            instance.setControl(static_cast<std::size_t>(index), value);
        }
    }
    QString folded = Lv2World::shared().captureState(instance);
    return folded.isEmpty() ? state : std::optional<QString>(std::move(folded));
}

void AUPluginSlot::instantiateNode(std::uint64_t engineKey, const AudioFormat& format,
                                   NodeCompletion completion) {
    // The weak pointer lets the slot go while the work is still queued; completion then runs with
    // no node. Once locked, the slot stays alive until the work ends.
    DispatchQueue::global().async([weak = weak_from_this(), engineKey, format,
                                   completion = std::move(completion)] {
        const std::shared_ptr<AUPluginSlot> self = weak.lock();
        if (!self) {
            completion(nullptr);
            return;
        }
        // A live instance elsewhere may hold more than the saved state: it is the newest.
        if (const auto live = self->anyLiveNode()) {
            self->keepStateOf(*live);
        }
        auto made =
            Lv2World::shared().instantiate(self->uri_, format.sampleRate, format.channels, kMaxRenderFrames);
        if (!made) {
            completion(nullptr);
            return;
        }
        std::unique_ptr<Lv2Instance> instance = std::move(made).value();
        std::optional<QString> state;
        std::map<QString, float> parameters;
        bool bypassed = false;
        std::uint64_t epoch = 0;
        {
            // The four are copied under one lock so that the epoch matches the state taken with
            // it. If a preset arrives later, this node carries the older epoch and its state is
            // not kept over the preset's.
            std::lock_guard guard(self->stateLock_);
            state = self->savedState_;
            parameters = self->parameters_;
            bypassed = self->bypassed_;
            epoch = self->stateEpoch_;
        }
        if (state) {
            Lv2World::shared().restoreState(*instance, *state);
        }
        for (const auto& [symbol, value] : parameters) {
            if (const int index = instance->controlIndex(symbol); index >= 0) {
                instance->setControl(static_cast<std::size_t>(index), value);
            }
        }
        auto node = std::make_shared<Lv2Node>(std::move(instance), format);
        node->setBypass(bypassed);
        {
            std::lock_guard guard(self->nodesLock_);
            // Recorded before completion runs, so a lookup from there finds the node. An earlier
            // node under the same key is replaced.
            self->activeNodes_[engineKey] = LiveNode{node, epoch};
        }
        completion(node);
    });
}

std::vector<Lv2ControlPort> AUPluginSlot::controlPorts() const {
    const auto description = Lv2World::shared().describe(uri_);
    return description ? description->controls : std::vector<Lv2ControlPort>{};
}

void AUPluginSlot::setParameter(const QString& symbol, float value) {
    {
        std::lock_guard guard(stateLock_);
        // Kept even when no node is live, so that the next instance and currentState can apply it.
        parameters_[symbol] = value;
    }
    for (const auto& n : liveNodes()) {
        if (const int index = n->instance().controlIndex(symbol); index >= 0) {
            n->instance().setControl(static_cast<std::size_t>(index), value);
        }
    }
}

std::optional<float> AUPluginSlot::parameter(const QString& symbol) const {
    // A live node's own value comes before the kept one, which answers only when no node is live
    // or the node has no such symbol.
    if (const auto live = anyAudioUnit()) {
        if (const int index = live->instance().controlIndex(symbol); index >= 0) {
            return live->instance().control(static_cast<std::size_t>(index));
        }
    }
    std::lock_guard guard(stateLock_);
    const auto it = parameters_.find(symbol);
    return it == parameters_.end() ? std::nullopt : std::optional<float>(it->second);
}

std::vector<Lv2Preset> AUPluginSlot::presets() const {
    return Lv2PresetCatalog(Lv2World::shared()).presetsOf(uri_);
}

bool AUPluginSlot::applyPreset(const Lv2PresetContents& preset) {
    // setParameter takes stateLock_ itself, so the lock below may only be taken after this loop.
    for (const auto& [symbol, value] : preset.portValues) {
        setParameter(symbol, value);
    }
    // Without extra state the epoch stays as it is, and live nodes still count as current.
    if (!preset.state) {
        return false;
    }
    std::lock_guard guard(stateLock_);
    savedState_ = preset.state;
    // Raised under the same lock as the new state, so keepStateOf sees both changes or neither.
    ++stateEpoch_;
    return true;
}

bool AUPluginSlot::applyPreset(const Lv2Preset& preset) {
    const auto contents = Lv2PresetCatalog(Lv2World::shared()).contentsOf(preset.uri);
    return contents && applyPreset(*contents);
}
