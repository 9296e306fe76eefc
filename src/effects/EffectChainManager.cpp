/*
 * Keeps the list of effect slots, wires it between source and mixer in every registered engine,
 * and saves and restores it. An edit publishes a new slot array first and then re-links the
 * engines, because the wiring code reads the published array. Built-in effects give their nodes at
 * once; with a plug-in in the chain the source plays straight into the mixer until all nodes have
 * arrived, and finishAttach() then wires them. Each attach or detach gives the engine a new
 * generation number, by which a late result is recognised and dropped. One lock guards the slots,
 * the engine list and the generations.
 */
#include "effects/EffectChainManager.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioNode.h"
#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginSlot.h"
#include "effects/AudioEffectsPresetManager.h"
#include "effects/BuiltInEffectManager.h"
#include "effects/BuiltInEffectSlot.h"
#include "effects/EffectChainStore.h"
#include "effects/JoinCounter.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

using namespace EffectChainWiring;

Q_LOGGING_CATEGORY(lcEffectChain, "velmora.effects")

namespace {
// Names the single chain file; saving, restoring and setting aside must all use the same name.
const QString kChainName = QStringLiteral("Default");

bool inRange(int position) {
    return position >= 0 && position < EffectChainManager::kSlotCount;
}

// One such slot is enough to send a chain down the asynchronous path. Empty positions are skipped.
bool anyAsynchronous(const EffectChainManager::Slots& positions) {
    return std::any_of(positions.begin(), positions.end(),
                       [](const auto& slot) { return slot && slot->makesNodesAsynchronously(); });
}
} // namespace

// One asynchronous attach: the node list shared by the loop, the plug-in completions and the
// final step on the main thread.
struct EffectChainManager::PendingAttach {
    // Weak, so that a plug-in which is slow to load does not keep a retired engine alive.
    std::weak_ptr<AudioEngine> engine;
    // Kept beside the weak pointer because the slots file their nodes under this key, and they
    // must be able to drop them after the engine is gone.
    std::uint64_t engineKey = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<AudioNode> source;
    AudioFormat format;
    // A snapshot: edits made while plug-ins load do not change it. Its index i belongs to
    // nodes[i].
    std::vector<std::shared_ptr<EffectSlot>> filled; // the filled positions, in order
    AttachCompletion completion;
    std::mutex mutex; // guards nodes
    // As long as the filled list, with null where a slot gave no node.
    std::vector<std::shared_ptr<AudioNode>> nodes;
};

EffectChainManager& EffectChainManager::shared() {
    // Allocated once and never deleted, so no destructor runs for it during static destruction at
    // exit. The first call also restores the stored chain, through the constructor.
    static EffectChainManager* manager =
        new EffectChainManager(Dependencies{BuiltInEffects::shared(), EffectChainConfig::standard()});
    return *manager;
}

void EffectChainManager::startUp() {
    EffectChainManager& chain = shared();
    // Without an application object there is no quit signal to hook. The unique connection keeps a
    // repeated startUp() from saving twice at quit.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A plug-in's settings changed since the last edit reach the disk.
        QObject::connect(app, &QCoreApplication::aboutToQuit, &chain, &EffectChainManager::saveChain,
                         Qt::UniqueConnection);
    }
    AudioEffectsPresetManager::shared();
}

// Does not read the chain file, unlike the constructor that takes dependencies; effects() then
// falls back to the shared built-in effects.
EffectChainManager::EffectChainManager() : config_(EffectChainConfig::standard()) {}

EffectChainManager::EffectChainManager(Dependencies dependencies)
    : effects_(dependencies.effects), config_(std::move(dependencies.config)) {
    restoreChain();
}

EffectChainManager::~EffectChainManager() = default;

BuiltInEffects EffectChainManager::effects() const {
    return effects_ ? *effects_ : BuiltInEffects::shared();
}

EffectChainManager::Slots EffectChainManager::effectSlots() const {
    std::lock_guard guard(lock_);
    // Callers get a copy, so they can walk it without the lock, and its shared pointers keep a
    // slot alive even if an edit replaces it meanwhile.
    return slots_;
}

void EffectChainManager::publish(const Slots& positions) {
    {
        std::lock_guard guard(lock_);
        slots_ = positions;
    }
    // Emitted after the lock is released, since a directly connected receiver may call
    // effectSlots(), which takes the same lock.
    Q_EMIT effectSlotsChanged();
}

bool EffectChainManager::hasPluginSlot() const {
    return anyAsynchronous(effectSlots());
}

// ---- the engine registry

void EffectChainManager::registerEngine(const std::shared_ptr<AudioEngine>& engine) {
    if (!engine) {
        return;
    }
    std::lock_guard guard(lock_);
    // Engines that died without removeEngine() are cleared out on each registration, so the list
    // does not grow with dead entries.
    std::erase_if(activeEngines_, [](const auto& weak) { return weak.expired(); });
    const bool known = std::any_of(activeEngines_.begin(), activeEngines_.end(),
                                   [&](const auto& weak) { return weak.lock().get() == engine.get(); });
    // An engine registered twice would otherwise be re-linked twice on every edit.
    if (!known) {
        activeEngines_.push_back(engine);
    }
}

void EffectChainManager::removeEngine(const AudioEngine& engine) {
    std::lock_guard guard(lock_);
    std::erase_if(activeEngines_, [&](const auto& weak) {
        const auto strong = weak.lock();
        // Expired entries go along with the engine asked for.
        return !strong || strong.get() == &engine;
    });
}

std::vector<std::shared_ptr<AudioEngine>> EffectChainManager::activeEngines() const {
    std::lock_guard guard(lock_);
    std::vector<std::shared_ptr<AudioEngine>> out;
    for (const auto& weak : activeEngines_) {
        // The strong pointers returned here keep the engines alive for the whole of an edit, even
        // if their owner lets go during it.
        if (auto strong = weak.lock()) {
            out.push_back(std::move(strong));
        }
    }
    return out;
}

std::uint64_t EffectChainManager::nextGeneration(std::uint64_t engineKey) {
    std::lock_guard guard(lock_);
    // One counter serves all engines, so a number is never used twice. If engine A gets 1, engine
    // B gets 2 and A is linked again, A holds 3 and an attach still carrying 1 is out of date.
    return generations_[engineKey] = ++generationCounter_;
}

bool EffectChainManager::isCurrent(std::uint64_t engineKey, std::uint64_t generation) const {
    std::lock_guard guard(lock_);
    const auto it = generations_.find(engineKey);
    const bool newest = it != generations_.end() && it->second == generation;
    const bool registered = std::any_of(activeEngines_.begin(), activeEngines_.end(), [&](const auto& weak) {
        const auto strong = weak.lock();
        return strong && strong->key() == engineKey;
    });
    // Both must hold: an engine taken off the list fails even when its generation is the newest.
    // An engine therefore has to be registered by the time its plug-ins have arrived, or their
    // nodes are not wired.
    return newest && registered;
}

// ---- edits

void EffectChainManager::setSlot(int index, std::shared_ptr<EffectSlot> slot) {
    // Only exchanges the slot: unlike addBuiltInEffect() and removeSlot(), it neither re-links the
    // engines nor saves the chain. An index out of range is ignored.
    if (inRange(index)) {
        replaceSlot(index, std::move(slot), false);
    }
}

void EffectChainManager::moveSlot(int from, int to) {
    if (from == to || !inRange(from) || !inRange(to)) {
        return;
    }
    Slots positions = effectSlots();
    // The two positions trade places and nothing in between shifts: moving 0 to 2 in A, B, C gives
    // C, B, A. An empty target simply receives the slot.
    std::swap(positions[static_cast<std::size_t>(from)], positions[static_cast<std::size_t>(to)]);
    publish(positions);
    rebuildAllEngines();
    saveChain();
}

void EffectChainManager::addBuiltInEffect(EffectSlotType type, int position) {
    BuiltInEffectManager* manager = effects().manager(type);
    // A type for which there is no built-in manager, or a position outside the eight, changes
    // nothing and saves nothing.
    if (!manager || !inRange(position)) {
        return;
    }
    replaceSlot(position, std::make_shared<BuiltInEffectSlot>(type, *manager), true);
    saveChain();
}

void EffectChainManager::removeSlot(int position) {
    if (!inRange(position)) {
        return;
    }
    // The position becomes empty; later slots keep their places.
    replaceSlot(position, nullptr, true);
    saveChain();
}

// The slot that held the position leaves every engine's graph before the new one takes its
// place; each engine is then re-linked from the source found while the old slot was still there.
void EffectChainManager::replaceSlot(int position, std::shared_ptr<EffectSlot> slot, bool relink) {
    const std::shared_ptr<EffectSlot> old = effectSlots()[static_cast<std::size_t>(position)];
    const std::vector<std::shared_ptr<AudioEngine>> engines = activeEngines();
    std::vector<std::optional<ChainSource>> sources;
    // The sources must be found before the new array is published, because the search goes by the
    // published slots and the old one would no longer be among them. sources[i] belongs to
    // engines[i].
    if (old) {
        for (const auto& engine : engines) {
            sources.push_back(findChainSource(*engine));
        }
    }
    Slots positions = effectSlots();
    positions[static_cast<std::size_t>(position)] = std::move(slot);
    publish(positions);
    if (old) {
        // takeOutSlots() works on a whole slot array, so the leaving slot is put alone into an
        // otherwise empty one.
        Slots leaving{};
        leaving[0] = old;
        for (const auto& engine : engines) {
            takeOutSlots(*engine, leaving);
        }
    }
    if (!relink) {
        return;
    }
    // An empty position had no nodes in any graph, so the ordinary rebuild can still find each
    // source through the current slots.
    if (!old) {
        rebuildAllEngines();
        return;
    }
    // Asked after the new slots are published, so it reflects the chain about to be wired:
    // removing the last plug-in makes no counter.
    const std::shared_ptr<JoinCounter> group = hasPluginSlot() ? JoinCounter::make() : nullptr;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        // An engine for which no source was found has nothing to link and is passed over.
        if (sources[i]) {
            if (group) {
                group->enter();
            }
            relinkFrom(engines[i], *sources[i], group);
        }
    }
    if (group) {
        group->notify([] {});
    }
}

void EffectChainManager::toggleBypass(int position) {
    if (!inRange(position)) {
        return;
    }
    if (const auto slot = effectSlots()[static_cast<std::size_t>(position)]) {
        // The slot itself holds the bypass state, so the graph is not re-linked. The slot array is
        // unchanged as well, and the signal is sent directly instead of through publish().
        slot->setBypassed(!slot->isBypassed());
        Q_EMIT effectSlotsChanged();
    }
    saveChain();
}

void EffectChainManager::rebuildAllEngines() {
    const std::vector<std::shared_ptr<AudioEngine>> engines = activeEngines();
    // Without plug-ins each engine is fully wired when this returns. With them, the call returns
    // while nodes may still be on their way.
    if (!hasPluginSlot()) {
        for (const auto& engine : engines) {
            rebuildEngine(engine);
        }
        return;
    }
    const std::shared_ptr<JoinCounter> group = JoinCounter::make();
    for (const auto& engine : engines) {
        group->enter();
        rebuildEngineWithPlugins(engine, group);
    }
    group->notify([] {});
}

void EffectChainManager::finishAudioUnitInsertion(const std::function<void()>& completion) {
    // The chain is saved before the caller is told, so the completion runs after the save attempt.
    saveChain();
    if (completion) {
        completion();
    }
}

// ---- files

void EffectChainManager::saveChain() {
    const EffectChainConfig::Slots entries = EffectChainStore(config_, effects()).capture(effectSlots());
    // A damaged file that could not be moved aside at start is tried again; it is never overwritten.
    if (keepUnreadable_ && !keepDamagedFile(QString())) {
        // The chain then stays in memory only, and no change notification goes out.
        return;
    }
    (void)config_.save(kChainName, entries);
    // Sent whether or not the write succeeded; save() has already printed any failure.
    NotificationCenter::defaultCenter().post(Notifications::effectChainChanged);
}

void EffectChainManager::restoreChain() {
    const EffectChainConfig::Loaded loaded = config_.load(kChainName);
    if (loaded.unreadable) {
        // Set before the attempt, because keepDamagedFile() clears it on success. Setting it
        // afterwards would make every later save try to move the file again.
        keepUnreadable_ = true;
        (void)keepDamagedFile(loaded.error);
    }
    // An unreadable file comes back as the default chain, so both cases take the same way from
    // here.
    const Slots positions = EffectChainStore(config_, effects()).rebuild(loaded.positions);
    publish(positions);
    reportMissingPlugIns(positions);
}

bool EffectChainManager::keepDamagedFile(const QString& error) {
    const QString file = FilePathCodec::displayName(config_.chainFile(kChainName));
    const std::optional<QString> kept = config_.keepUnreadable(kChainName);
    if (!kept) {
        qCWarning(lcEffectChain).noquote()
            << QStringLiteral("The damaged effect chain %1 could not be moved aside; it is left as it is")
                   .arg(file);
        // The flag stays set, so the next saveChain() tries the move again and writes nothing
        // until it works.
        return false;
    }
    keepUnreadable_ = false;
    qCWarning(lcEffectChain).noquote()
        << QStringLiteral("The effect chain %1 could not be read (%2); it is kept as %3")
               .arg(file, error, FilePathCodec::displayName(*kept));
    // The user sees only the file name; the log line above has the full path. During construction
    // no one is connected yet, so the text waits in the list until takeNotices() fetches it.
    addNotice(
        QStringLiteral("The effect chain could not be read and was reset; the damaged file is kept as %1.")
            .arg(FilePathCodec::displayName(QFileInfo(*kept).fileName())));
    return true;
}

// Whether a plug-in is installed is known only once lilv has loaded every bundle, which is slow: a
// worker asks, the main thread reports. The slot stays as it is, with its URI and state.
void EffectChainManager::reportMissingPlugIns(const Slots& positions) {
    std::vector<std::pair<QString, QString>> plugIns; // URI, name
    for (const auto& slot : positions) {
        // Only the texts are copied out, so the worker does not touch slots that an edit may be
        // changing.
        if (const auto* plugin = dynamic_cast<const AUPluginSlot*>(slot.get())) {
            plugIns.emplace_back(plugin->lv2Uri(), plugin->componentName());
        }
    }
    if (plugIns.empty()) {
        return;
    }
    const QString file = FilePathCodec::displayName(config_.chainFile(kChainName));
    // The check can outlast the manager, hence the guarded pointer. It is tested only after the
    // hop back to the main thread.
    DispatchQueue::global().async([self = QPointer<EffectChainManager>(this), plugIns, file] {
        QStringList missing;
        for (const auto& [uri, name] : plugIns) {
            if (!Lv2World::shared().describe(uri)) {
                qCWarning(lcEffectChain).noquote()
                    << QStringLiteral(
                           "The LV2 plug-in %1 named in %2 is not installed; its slot and settings are "
                           "kept for when it is installed again")
                           .arg(uri, file);
                // The placeholder name would tell the user nothing, so the URI stands in for it.
                missing << QStringLiteral("\"%1\"").arg(name == QStringLiteral("Unknown Plugin") ? uri
                                                                                                 : name);
            }
        }
        if (missing.isEmpty()) {
            return;
        }
        // addNotice() changes the list without a lock, so it has to run on the main thread.
        DispatchQueue::main().async([self, missing] {
            if (self) {
                self->addNotice(
                    QStringLiteral(
                        "The effect plug-in %1 %2 not installed; %3 settings are kept in the chain.")
                        .arg(missing.join(QStringLiteral(", ")),
                             missing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                             missing.size() == 1 ? QStringLiteral("its") : QStringLiteral("their")));
            }
        });
    });
}

void EffectChainManager::addNotice(const QString& text) {
    notices_ << text;
    Q_EMIT noticesAdded();
}

QStringList EffectChainManager::takeNotices() {
    // Empties the list as it returns it, so each notice is handed out once.
    return std::exchange(notices_, {});
}

// ---- wiring

std::shared_ptr<AudioNode> EffectChainManager::attachEffects(AudioEngine& engine,
                                                             const std::shared_ptr<AudioNode>& source,
                                                             const AudioFormat& format) {
    // Makes any asynchronous attach still under way for this engine out of date, so it cannot wire
    // its nodes over this result.
    nextGeneration(engine.key());
    std::vector<std::shared_ptr<EffectSlot>> builtIns;
    for (const auto& slot : effectSlots()) {
        // Plug-in slots are left out here, since their nodes cannot be had at once; a chain that
        // contains them needs attachEffectsAsync().
        if (slot && !slot->makesNodesAsynchronously()) {
            builtIns.push_back(slot);
        }
    }
    std::vector<std::shared_ptr<AudioNode>> nodes;
    for (const auto& slot : builtIns) {
        // A slot that gives no node, or one the engine refuses, is left out and the others are
        // still chained in slot order.
        if (auto node = slot->createNode(engine.key(), format); node && engine.attach(node)) {
            nodes.push_back(std::move(node));
        }
    }
    // Null tells the caller that the source plays straight into the mixer; otherwise the first
    // effect node is returned.
    if (nodes.empty()) {
        connectToMixer(engine, *source, format);
        return nullptr;
    }
    if (connectChain(engine, *source, nodes, format)) {
        return nodes.front();
    }
    // A node that refuses the connection must not leave the player silent: play without effects.
    for (const auto& node : nodes) {
        takeOut(engine, *node);
    }
    // The nodes have left the graph by now, so the slots can drop theirs.
    for (const auto& slot : builtIns) {
        slot->removeNode(engine.key());
    }
    connectToMixer(engine, *source, format);
    return nullptr;
}

void EffectChainManager::attachEffectsAsync(const std::shared_ptr<AudioEngine>& engine,
                                            const std::shared_ptr<AudioNode>& source,
                                            const AudioFormat& format, AttachCompletion completion) {
    auto pending = std::make_shared<PendingAttach>();
    pending->engine = engine;
    pending->engineKey = engine->key();
    pending->generation = nextGeneration(engine->key());
    pending->source = source;
    pending->format = format;
    pending->completion = std::move(completion);
    for (const auto& slot : effectSlots()) {
        if (slot) {
            pending->filled.push_back(slot);
        }
    }
    // Sized in advance so that each result lands at its own index, in whatever order plug-ins
    // finish. With eq, plug-in and delay, the loop fills 0 and 2 and the plug-in fills 1 later,
    // which keeps the order of the chain.
    pending->nodes.resize(pending->filled.size());
    const std::shared_ptr<JoinCounter> group = JoinCounter::make();
    for (std::size_t i = 0; i < pending->filled.size(); ++i) {
        EffectSlot& slot = *pending->filled[i];
        if (!slot.makesNodesAsynchronously()) {
            if (auto node = slot.createNode(engine->key(), format); node && engine->attach(node)) {
                pending->nodes[i] = std::move(node);
            }
            continue;
        }
        // Entered before the request, so that a completion which runs immediately has something to
        // leave.
        group->enter();
        slot.instantiateNode(engine->key(), format, [pending, i, group](std::shared_ptr<AudioNode> node) {
            // Kept even when the engine is gone, so the final step can make the slot let it go.
            if (node) {
                const auto target = pending->engine.lock();
                if (target) {
                    (void)target->attach(node);
                }
                // The engine is called before this lock is taken; the lock covers just the write
                // to the shared list.
                std::lock_guard guard(pending->mutex);
                pending->nodes[i] = std::move(node);
            }
            // Also reached when no node came, so one failed plug-in does not hold back the rest of
            // the chain.
            group->leave();
        });
    }
    group->notify([self = QPointer<EffectChainManager>(this), pending] {
        if (self) {
            self->finishAttach(pending);
        }
    });
}

// Main thread, once every plug-in of the attach has arrived or failed.
void EffectChainManager::finishAttach(const std::shared_ptr<PendingAttach>& pending) {
    const std::shared_ptr<AudioEngine> engine = pending->engine.lock();
    std::vector<std::shared_ptr<AudioNode>> chain;
    {
        std::lock_guard guard(pending->mutex);
        for (const auto& node : pending->nodes) {
            // Checked again here because a node may have been refused, or taken out by a newer
            // re-link, since it arrived. Gaps fall away and the slot order stays.
            if (node && engine && engine->isAttached(*node)) {
                chain.push_back(node);
            }
        }
    }
    const auto forget = [&] {
        for (std::size_t i = 0; i < pending->filled.size(); ++i) {
            const auto& node = pending->nodes[i];
            // A newer attach may have given the slot another node under the same engine key; only
            // the node made by this attach is removed.
            if (node && pending->filled[i]->node(pending->engineKey) == node) {
                pending->filled[i]->removeNode(pending->engineKey);
            }
        }
    };
    // A retired engine, or one re-linked again since: its late nodes are dropped, not wired.
    if (!engine || !isCurrent(pending->engineKey, pending->generation)) {
        for (const auto& node : chain) {
            if (engine) {
                takeOut(*engine, *node);
            }
        }
        forget();
        return;
    }
    std::shared_ptr<AudioNode> first;
    if (chain.empty()) {
        // No effect produced a usable node, so the source goes straight to the mixer and the
        // completion receives null.
        connectToMixer(*engine, *pending->source, pending->format);
    } else if (connectChain(*engine, *pending->source, chain, pending->format)) {
        first = chain.front();
    } else {
        // The same fallback as in attachEffects(): the effects are dropped and the sound goes on.
        // The completion receives null here too.
        for (const auto& node : chain) {
            takeOut(*engine, *node);
        }
        forget();
        connectToMixer(*engine, *pending->source, pending->format);
    }
    if (pending->completion) {
        pending->completion(first);
    }
}

void EffectChainManager::detachEffects(AudioEngine& engine) {
    // An attach still waiting for plug-ins is out of date from here on, so it cannot bring effects
    // back after the detach.
    nextGeneration(engine.key());
    takeOutSlots(engine, effectSlots());
}

std::optional<ChainSource> EffectChainManager::findChainSource(AudioEngine& engine) const {
    return EffectChainWiring::findChainSource(engine, effectSlots());
}

void EffectChainManager::rebuildEngine(const std::shared_ptr<AudioEngine>& engine) {
    if (const auto source = findChainSource(*engine)) {
        relinkFrom(engine, *source, nullptr);
    }
}

void EffectChainManager::rebuildEngineWithPlugins(const std::shared_ptr<AudioEngine>& engine,
                                                  const std::shared_ptr<JoinCounter>& group) {
    if (const auto source = findChainSource(*engine)) {
        relinkFrom(engine, *source, group);
    } else if (group) {
        // Without a source there is nothing to wire, so the entry made by rebuildAllEngines() is
        // given back at once.
        group->leave();
    }
}

// The re-link after the search for the source: the old nodes go, new ones are made from the
// current settings. An engine whose stream fails the format gate keeps source -> mixer.
void EffectChainManager::relinkFrom(const std::shared_ptr<AudioEngine>& engine, const ChainSource& source,
                                    const std::shared_ptr<JoinCounter>& group) {
    const bool running = engine->isRunning();
    // Whether the engine was playing is noted first, so that an engine the user had paused is not
    // started by an edit.
    if (running) {
        engine->pause();
    }
    (void)engine->disconnectNodeInput(engine->mainMixerNode());
    const Slots positions = effectSlots();
    takeOutSlots(*engine, positions);
    const auto restart = [&] {
        if (running) {
            (void)engine->start();
        }
    };
    // Everything that can be wired at once ends in this branch: built-in effects alone, or a
    // stream that fails the gate and gets no effects at all.
    if (!passesFormatGate(source.format) || !anyAsynchronous(positions)) {
        if (passesFormatGate(source.format)) {
            attachEffects(*engine, source.node, source.format);
        } else {
            // attachEffects() takes a new generation itself; this way round it must be done here,
            // or an older pending attach could still wire its effects in.
            nextGeneration(engine->key());
            connectToMixer(*engine, *source.node, source.format);
        }
        restart();
        if (group) {
            group->leave();
        }
        return;
    }
    // The source plays unprocessed while the plug-ins load, so the engine can run again at once;
    // finishAttach() puts the effects in between later.
    connectToMixer(*engine, *source.node, source.format);
    restart();
    attachEffectsAsync(engine, source.node, source.format, [group](const std::shared_ptr<AudioNode>&) {
        if (group) {
            group->leave();
        }
    });
}
