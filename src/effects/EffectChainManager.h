#pragma once

#include "audio/engine/AudioFormat.h"
#include "effects/BuiltInEffects.h"
#include "effects/EffectChainConfig.h"
#include "effects/EffectChainWiring.h"
#include "effects/EffectSlot.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AudioEngine;
class AudioNode;
class JoinCounter;

// The effect chain every engine player plays through: eight positions in chain order, each empty
// or holding one effect, built into each registered engine between its source and its main mixer.
// Edits run on the main thread: they change the positions, re-link every engine and save the chain.
class EffectChainManager : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 8;
    using Slots = EffectChainWiring::Slots;
    using AttachCompletion = std::function<void(std::shared_ptr<AudioNode>)>;

    struct Dependencies {
        BuiltInEffects effects;
        EffectChainConfig config;
    };

    // Made on the main thread at start-up, before the player, with the chain restored.
    static EffectChainManager& shared();
    // Start-up on the main thread: the effect managers, the restored chain (saved again at quit)
    // and the whole-effects presets.
    static void startUp();
    // Eight empty positions and nothing restored; the shared effect managers are used on demand.
    EffectChainManager();
    // Restores the saved chain and publishes it at once (call on the main thread).
    explicit EffectChainManager(Dependencies dependencies);
    ~EffectChainManager() override;

    // The published positions (named so because "slots" is a Qt keyword).
    Slots effectSlots() const;
    // Puts a slot on a position; a slot already there first leaves every engine's graph.
    void setSlot(int index, std::shared_ptr<EffectSlot> slot);
    bool hasPluginSlot() const;

    // Engines the chain is built into, by identity; each appears once, held weakly.
    void registerEngine(const std::shared_ptr<AudioEngine>& engine);
    void removeEngine(const AudioEngine& engine);
    std::vector<std::shared_ptr<AudioEngine>> activeEngines() const;

    // Edits; positions outside 0 ... 7 are ignored silently.
    void moveSlot(int from, int to);
    void addBuiltInEffect(EffectSlotType type, int position);
    void removeSlot(int position);
    void toggleBypass(int position);
    void rebuildAllEngines();
    void finishAudioUnitInsertion(const std::function<void()>& completion);

    // Wiring. The caller has disconnected the mixer's input. Returns the first chain node, or
    // none when the source went straight to the mixer.
    std::shared_ptr<AudioNode> attachEffects(AudioEngine& engine, const std::shared_ptr<AudioNode>& source,
                                             const AudioFormat& format);
    // For a chain with plug-ins: the chain is connected on the main queue once the last plug-in
    // has arrived; `completion` runs there with the first chain node or none.
    void attachEffectsAsync(const std::shared_ptr<AudioEngine>& engine,
                            const std::shared_ptr<AudioNode>& source, const AudioFormat& format,
                            AttachCompletion completion = {});
    void detachEffects(AudioEngine& engine);
    std::optional<EffectChainWiring::ChainSource> findChainSource(AudioEngine& engine) const;
    void rebuildEngine(const std::shared_ptr<AudioEngine>& engine);
    // Leaves `group` exactly once.
    void rebuildEngineWithPlugins(const std::shared_ptr<AudioEngine>& engine,
                                  const std::shared_ptr<JoinCounter>& group);

    void saveChain();

    BuiltInEffects effects() const;
    const EffectChainConfig& config() const { return config_; }

    // What went wrong restoring the chain (a damaged file set aside, a plug-in not installed), for
    // the window to show once: taking them clears them.
    QStringList takeNotices();
    void addNotice(const QString& text);

Q_SIGNALS:
    // After the positions changed (or a slot's switch), on the main thread.
    void effectSlotsChanged();
    // A notice is waiting (on the main thread).
    void noticesAdded();

private:
    struct PendingAttach;

    void publish(const Slots& positions);
    void restoreChain();
    // Moves the damaged chain file aside, logs and notes it; false when it could not be moved.
    bool keepDamagedFile(const QString& error);
    void reportMissingPlugIns(const Slots& positions);
    void replaceSlot(int position, std::shared_ptr<EffectSlot> slot, bool relink);
    void relinkFrom(const std::shared_ptr<AudioEngine>& engine, const EffectChainWiring::ChainSource& source,
                    const std::shared_ptr<JoinCounter>& group);
    std::uint64_t nextGeneration(std::uint64_t engineKey);
    bool isCurrent(std::uint64_t engineKey, std::uint64_t generation) const;
    void finishAttach(const std::shared_ptr<PendingAttach>& pending);

    std::optional<BuiltInEffects> effects_;
    EffectChainConfig config_;
    // Set while a chain file that could not be read is still in place: no save may replace it.
    bool keepUnreadable_ = false;
    QStringList notices_;

    // Guards the fields below. Held only for copies and small updates: never while a slot, a
    // manager, the graph or a signal is called, and never together with another lock.
    mutable std::mutex lock_;
    Slots slots_;
    std::vector<std::weak_ptr<AudioEngine>> activeEngines_;
    // Per engine, the newest attach: an older asynchronous attach that finishes late is dropped.
    std::map<std::uint64_t, std::uint64_t> generations_;
    std::uint64_t generationCounter_ = 0;
};
