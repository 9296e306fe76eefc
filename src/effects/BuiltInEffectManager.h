#pragma once

#include "audio/engine/AudioFormat.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class AudioNode;
class Preferences;

// What the four built-in effects share: an on/off switch stored under its own key, and one node
// per engine and slot (two slots of one type each get their own node, and both follow the
// manager's settings). Settings the nodes need are atomics, so a node can be made from any thread.
class BuiltInEffectManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
public:
    ~BuiltInEffectManager() override;

    bool isEnabled() const { return enabled_.load(std::memory_order_acquire); }
    // Every assignment, equal or not, reaches the nodes and then the preferences.
    void setEnabled(bool enabled);

    // A node from the current settings for one engine and slot, replacing an earlier one; it is
    // neither attached nor connected here.
    std::shared_ptr<AudioNode> createNode(std::uint64_t engineKey, const QUuid& slot,
                                          const AudioFormat& format);
    void removeNode(std::uint64_t engineKey, const QUuid& slot);
    std::shared_ptr<AudioNode> node(std::uint64_t engineKey, const QUuid& slot) const;
    std::vector<std::shared_ptr<AudioNode>> nodes() const;

Q_SIGNALS:
    void isEnabledChanged(bool enabled);

protected:
    BuiltInEffectManager(Preferences& preferences, QString enabledKey, QObject* parent);

    virtual std::shared_ptr<AudioNode> makeNode(const AudioFormat& format) const = 0;
    // Gives one node the current settings (the neutral ones while switched off).
    virtual void configure(AudioNode& node) const = 0;
    void applyToNodes();
    // Loads the stored switch (false when absent) through setEnabled, so it is written back.
    void loadEnabled();

    Preferences& preferences_;

private:
    using Key = std::pair<std::uint64_t, QUuid>;

    const QString enabledKey_;
    std::atomic<bool> enabled_{false};
    // Guards nodes_ only; never held while a node, a slot or the graph is called.
    mutable std::mutex nodesLock_;
    std::map<Key, std::shared_ptr<AudioNode>> nodes_;
};
