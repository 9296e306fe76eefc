/*
 * Holds the on/off switch and the table of live nodes for one kind of effect, leaving the making
 * and configuring of nodes to the derived manager. A setting is changed by storing it first and
 * then configuring the nodes from a copy of the table. The lock covers the table alone, so
 * configure() runs outside it.
 */
#include "effects/BuiltInEffectManager.h"

#include "audio/engine/AudioNode.h"
#include "shared/Preferences.h"

BuiltInEffectManager::BuiltInEffectManager(Preferences& preferences, QString enabledKey, QObject* parent)
    : QObject(parent), preferences_(preferences), enabledKey_(std::move(enabledKey)) {}

BuiltInEffectManager::~BuiltInEffectManager() = default;

void BuiltInEffectManager::setEnabled(bool enabled) {
    // Stored before the nodes are visited, because configure() reads the switch back through
    // isEnabled().
    enabled_.store(enabled, std::memory_order_release);
    applyToNodes();
    preferences_.setBool(enabledKey_, enabled);
    Q_EMIT isEnabledChanged(enabled);
}

void BuiltInEffectManager::applyToNodes() {
    for (const auto& n : nodes()) {
        configure(*n);
    }
}

void BuiltInEffectManager::loadEnabled() {
    setEnabled(preferences_.boolValue(enabledKey_).value_or(false));
}

std::shared_ptr<AudioNode> BuiltInEffectManager::createNode(std::uint64_t engineKey, const QUuid& slot,
                                                            const AudioFormat& format) {
    std::shared_ptr<AudioNode> made = makeNode(format);
    // Configured before it enters the table, so node() cannot hand out one that has had no
    // settings yet.
    configure(*made);
    // Declared outside the locked block so that a replaced node, if this is its last owner, is
    // destroyed after the lock is released.
    std::shared_ptr<AudioNode> replaced;
    {
        std::lock_guard guard(nodesLock_);
        replaced = std::exchange(nodes_[{engineKey, slot}], made);
    }
    // A setting changed between the first configure and the store missed this node: once more.
    configure(*made);
    return made;
}

void BuiltInEffectManager::removeNode(std::uint64_t engineKey, const QUuid& slot) {
    // Declared before the guard, and locals are destroyed in reverse order, so the lock is
    // released before the node can be destroyed. An unknown key changes nothing.
    std::shared_ptr<AudioNode> removed;
    std::lock_guard guard(nodesLock_);
    if (auto it = nodes_.find({engineKey, slot}); it != nodes_.end()) {
        removed = std::move(it->second);
        nodes_.erase(it);
    }
}

std::shared_ptr<AudioNode> BuiltInEffectManager::node(std::uint64_t engineKey, const QUuid& slot) const {
    std::lock_guard guard(nodesLock_);
    const auto it = nodes_.find({engineKey, slot});
    return it == nodes_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AudioNode>> BuiltInEffectManager::nodes() const {
    std::lock_guard guard(nodesLock_);
    std::vector<std::shared_ptr<AudioNode>> out;
    for (const auto& [key, n] : nodes_) {
        out.push_back(n);
    }
    return out;
}
