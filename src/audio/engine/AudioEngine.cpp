/*
 * Keeps a graph of audio nodes as a list of nodes, connections and recorded bus formats, and turns
 * it into flat render plans. Graph changes edit those lists under mutex_ and end in publishPlan,
 * which compiles a fresh plan and swaps one atomic pointer. The output thread takes no lock:
 * render marks the plan it uses, pulls audio through the main mixer, then clears the mark, and a
 * replaced plan is freed only when it does not carry that mark. Gain, rate, running state, source
 * and successor are separate atomics, because both sides use them outside the plan.
 */
#include "audio/engine/AudioEngine.h"

#include "audio/engine/AudioEngineSource.h"
#include "audio/engine/AudioEventDispatcher.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioNode.h"
#include "audio/output/AudioOutput.h"

#include <algorithm>
#include <cmath>

namespace {
// Counts from 1, which leaves 0 free to mean "no engine", as in the second key that
// requestReconfiguration posts.
std::atomic<std::uint64_t> nextEngineKey{1};

// Builds the error for a node that fails the engine() == this test, including one attached to
// another engine.
Status notAttached(const AudioNode& node) {
    return Status::failure(QStringLiteral("%1 is not attached to this engine").arg(node.name()));
}
} // namespace

// Registration waits until the constructor has finished, so the output never gets a half-built
// engine. The output is handed a raw pointer, which the destructor takes back with removeEngine.
std::shared_ptr<AudioEngine> AudioEngine::create(std::shared_ptr<AudioOutput> output) {
    std::shared_ptr<AudioEngine> engine(new AudioEngine(std::move(output)));
    if (engine->output_) {
        engine->output_->addEngine(engine.get());
    }
    return engine;
}

AudioEngine::AudioEngine(std::shared_ptr<AudioOutput> output)
    : key_(nextEngineKey.fetch_add(1)), output_(std::move(output)),
      mixer_(std::make_shared<AudioMixerNode>()) {
    // The mixer joins by hand because attach() is for nodes coming from outside. No lock is needed
    // while nobody else knows the engine. Publishing here means plan_ is not null even before the
    // first connection; render still gives silence then, as the sample rate is 0.
    mixer_->engine_.store(this, std::memory_order_release);
    nodes_.push_back(mixer_);
    publishPlan();
}

AudioEngine::~AudioEngine() {
    // The output stops rendering us (and waits for a render in progress) before anything goes.
    if (output_) {
        output_->removeEngine(this);
    }
    plan_.store(nullptr);
    std::lock_guard lock(mutex_);
    // Nodes are shared and may outlive the engine. Clearing the back pointer keeps them from
    // pointing at a destroyed engine and lets another engine attach them.
    for (const auto& node : nodes_) {
        node->engine_.store(nullptr, std::memory_order_release);
    }
}

Status AudioEngine::attach(const std::shared_ptr<AudioNode>& node) {
    if (!node) {
        return Status::failure(QStringLiteral("No node to attach"));
    }
    std::lock_guard lock(mutex_);
    AudioEngine* owner = node->engine();
    // Attaching twice succeeds without a second entry in nodes_, which would give the node two
    // places in the plan.
    if (owner == this) {
        return Status::success();
    }
    if (owner) {
        return Status::failure(QStringLiteral("%1 is attached to another engine").arg(node->name()));
    }
    node->engine_.store(this, std::memory_order_release);
    nodes_.push_back(node);
    publishPlan();
    return Status::success();
}

Status AudioEngine::detach(const AudioNode& node) {
    std::lock_guard lock(mutex_);
    if (node.engine() != this) {
        return notAttached(node);
    }
    if (&node == mixer_.get()) {
        return Status::failure(QStringLiteral("The main mixer cannot be detached"));
    }
    // Connections hold raw pointers, and compilePlan looks both ends up in nodes_. One left behind
    // would yield index -1 there, so they must go before the plan is published.
    eraseConnections(node, true, true, -1);
    // Formats are keyed by node address. A later node allocated at the same address would
    // otherwise inherit them.
    std::erase_if(formats_, [&](const BusFormat& f) { return f.node == &node; });
    const auto it =
        std::find_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n.get() == &node; });
    (*it)->engine_.store(nullptr, std::memory_order_release);
    // Plans compiled earlier hold their own copy of the node list, so a render in progress can
    // still finish with this node.
    nodes_.erase(it);
    publishPlan();
    return Status::success();
}

bool AudioEngine::isAttached(const AudioNode& node) const {
    return node.engine() == this;
}

std::vector<std::shared_ptr<AudioNode>> AudioEngine::attachedNodes() const {
    std::lock_guard lock(mutex_);
    return nodes_;
}

Status AudioEngine::connect(const AudioNode& source, const AudioNode& destination,
                            const AudioFormat& format) {
    // Bus -1 asks the full overload to choose the input bus.
    return connect(source, 0, destination, -1, format);
}

Status AudioEngine::connect(const AudioNode& source, int sourceBus, const AudioNode& destination,
                            int destinationBus, const AudioFormat& format) {
    bool rateChanged = false;
    {
        std::lock_guard lock(mutex_);
        if (source.engine() != this) {
            return notAttached(source);
        }
        if (destination.engine() != this) {
            return notAttached(destination);
        }
        const bool toMixer = &destination == mixer_.get();
        // One-to-one: the source's output bus and the destination's input bus lose what they had.
        std::vector<Connection> remaining = connections_;
        // All edits go to a copy, so a refused connection leaves connections_ untouched. The
        // source's old connection goes before a mixer bus is picked: a source on mixer bus 0 that
        // reconnects finds bus 0 free again instead of moving to a higher one.
        std::erase_if(remaining,
                      [&](const Connection& c) { return c.source == &source && c.sourceBus == sourceBus; });
        if (destinationBus < 0) {
            // With every mixer bus taken this stays -1; the next erase then matches nothing and
            // checkConnect refuses the bus.
            destinationBus = toMixer ? freeMixerBus(remaining) : 0;
        }
        std::erase_if(remaining, [&](const Connection& c) {
            return c.destination == &destination && c.destinationBus == destinationBus;
        });
        if (Status check = checkConnect(source, sourceBus, destination, destinationBus, format, remaining);
            !check) {
            return check;
        }
        remaining.push_back(Connection{&source, sourceBus, &destination, destinationBus, format});
        connections_ = std::move(remaining);
        recordFormat(&destination, destinationBus, true, format);
        recordFormat(&source, sourceBus, false, format);
        // The rate is stored before publishPlan because compilePlan reads it for the mixer's
        // output format. It can change only when no other mixer input remains, for example when a
        // sole 44100 Hz input is replaced by one at 48000 Hz.
        if (toMixer && sampleRate() != format.sampleRate) {
            sampleRate_.store(format.sampleRate, std::memory_order_release);
            rateChanged = true;
        }
        publishPlan();
    }
    // Called after the lock is released: mutex_ is not recursive, so an output that called back
    // into a locking method would otherwise deadlock.
    if (rateChanged && output_) {
        output_->engineFormatChanged(this);
    }
    return Status::success();
}

// Judges the new connection against `remaining`, the connections that would be left beside it, so
// those being replaced cannot cause a refusal. Changes nothing itself. Bus ranges are tested
// before the nodes are asked about the format, so acceptInputFormat gets a bus that exists.
Status AudioEngine::checkConnect(const AudioNode& source, int sourceBus, const AudioNode& destination,
                                 int destinationBus, const AudioFormat& format,
                                 const std::vector<Connection>& remaining) const {
    if (&source == &destination) {
        return Status::failure(QStringLiteral("%1 cannot feed itself").arg(source.name()));
    }
    if (sourceBus < 0 || sourceBus >= source.numberOfOutputs()) {
        return Status::failure(QStringLiteral("%1 has no output bus %2").arg(source.name()).arg(sourceBus));
    }
    if (destinationBus < 0 || destinationBus >= destination.numberOfInputs()) {
        return Status::failure(QStringLiteral("%1 has no free input bus").arg(destination.name()));
    }
    if (Status s = source.acceptOutputFormat(format); !s) {
        return s;
    }
    if (Status s = destination.acceptInputFormat(destinationBus, format); !s) {
        return s;
    }
    if (&destination == mixer_.get()) {
        for (const Connection& c : remaining) {
            if (c.destination == mixer_.get() && c.format.sampleRate != format.sampleRate) {
                return Status::failure(QStringLiteral("The mixer's inputs must share one sample rate"));
            }
        }
    }
    // The new link closes a loop exactly when the destination already leads to the source. With
    // first feeding second and second feeding third, connecting third to first is refused: the
    // search from first arrives at third.
    if (reaches(&destination, &source, remaining)) {
        return Status::failure(
            QStringLiteral("Connecting %1 to %2 would make a cycle").arg(source.name(), destination.name()));
    }
    return Status::success();
}

// Returns the lowest input bus not used in `connections`, or -1 when all are taken. The caller
// passes its edited copy, not connections_.
int AudioEngine::freeMixerBus(const std::vector<Connection>& connections) const {
    for (int bus = 0; bus < mixer_->numberOfInputs(); ++bus) {
        const bool used = std::any_of(connections.begin(), connections.end(), [&](const Connection& c) {
            return c.destination == mixer_.get() && c.destinationBus == bus;
        });
        if (!used) {
            return bus;
        }
    }
    return -1;
}

// Follows connections downstream with an explicit stack. `seen` keeps a node reached over two
// branches from being expanded twice and ensures the search ends.
bool AudioEngine::reaches(const AudioNode* from, const AudioNode* to,
                          const std::vector<Connection>& connections) const {
    std::vector<const AudioNode*> pending{from};
    std::vector<const AudioNode*> seen;
    while (!pending.empty()) {
        const AudioNode* node = pending.back();
        pending.pop_back();
        if (node == to) {
            return true;
        }
        if (std::find(seen.begin(), seen.end(), node) != seen.end()) {
            continue;
        }
        seen.push_back(node);
        for (const Connection& c : connections) {
            if (c.source == node) {
                pending.push_back(c.destination);
            }
        }
    }
    return false;
}

Status AudioEngine::disconnectNodeInput(const AudioNode& node) {
    return disconnectNodeInput(node, -1);
}

// A negative bus removes all inputs. The engine's sample rate is left as it was, even when the
// mixer loses its last input; only connect changes it.
Status AudioEngine::disconnectNodeInput(const AudioNode& node, int bus) {
    std::lock_guard lock(mutex_);
    if (node.engine() != this) {
        return notAttached(node);
    }
    eraseConnections(node, true, false, bus);
    publishPlan();
    return Status::success();
}

Status AudioEngine::disconnectNodeOutput(const AudioNode& node) {
    std::lock_guard lock(mutex_);
    if (node.engine() != this) {
        return notAttached(node);
    }
    eraseConnections(node, false, true, -1);
    publishPlan();
    return Status::success();
}

// `onlyBus` narrows the inputs alone; outputs go regardless of bus. The caller holds mutex_ and
// must publish a plan afterwards, or the output keeps rendering the old connections.
void AudioEngine::eraseConnections(const AudioNode& node, bool inputs, bool outputs, int onlyBus) {
    std::erase_if(connections_, [&](const Connection& c) {
        const bool in = inputs && c.destination == &node && (onlyBus < 0 || c.destinationBus == onlyBus);
        const bool out = outputs && c.source == &node;
        return in || out;
    });
}

std::optional<AudioConnectionPoint> AudioEngine::inputConnectionPoint(const AudioNode& node, int bus) const {
    std::lock_guard lock(mutex_);
    for (const Connection& c : connections_) {
        if (c.destination == &node && c.destinationBus == bus) {
            // The result shares ownership, so the caller can keep using the node after it is
            // detached.
            return AudioConnectionPoint{ownerOf(c.source), c.sourceBus};
        }
    }
    return std::nullopt;
}

std::optional<AudioConnectionPoint> AudioEngine::outputConnectionPoint(const AudioNode& node, int bus) const {
    std::lock_guard lock(mutex_);
    for (const Connection& c : connections_) {
        if (c.source == &node && c.sourceBus == bus) {
            return AudioConnectionPoint{ownerOf(c.destination), c.destinationBus};
        }
    }
    return std::nullopt;
}

// Maps a connection's raw pointer back to the shared pointer in nodes_. Callers hold mutex_.
std::shared_ptr<AudioNode> AudioEngine::ownerOf(const AudioNode* node) const {
    for (const auto& n : nodes_) {
        if (n.get() == node) {
            return n;
        }
    }
    return nullptr;
}

AudioFormat AudioEngine::inputFormat(const AudioNode& node, int bus) const {
    std::lock_guard lock(mutex_);
    return recordedFormat(&node, bus, true);
}

AudioFormat AudioEngine::outputFormat(const AudioNode& node, int bus) const {
    std::lock_guard lock(mutex_);
    // The mixer's output is derived, not looked up: stereo float at the engine's rate, matching
    // what compilePlan gives it. Other buses get a default format.
    if (&node == mixer_.get()) {
        return bus == 0 ? AudioFormat::float32(sampleRate(), 2) : AudioFormat{};
    }
    return recordedFormat(&node, bus, false);
}

AudioFormat AudioEngine::recordedFormat(const AudioNode* node, int bus, bool input) const {
    for (const BusFormat& f : formats_) {
        if (f.node == node && f.bus == bus && f.input == input) {
            return f.format;
        }
    }
    return AudioFormat{};
}

// Overwrites an existing entry, so there is at most one per node, bus and direction, and
// recordedFormat can stop at its first match.
void AudioEngine::recordFormat(const AudioNode* node, int bus, bool input, const AudioFormat& format) {
    for (BusFormat& f : formats_) {
        if (f.node == node && f.bus == bus && f.input == input) {
            f.format = format;
            return;
        }
    }
    formats_.push_back(BusFormat{node, bus, input, format});
}

// Only sets the flag that isRunning reports; render does not test it, which is why renderOffline
// works without a start.
Status AudioEngine::start() {
    running_.store(true, std::memory_order_release);
    return Status::success();
}

void AudioEngine::pause() {
    running_.store(false, std::memory_order_release);
}

void AudioEngine::setOutputGain(float gain) {
    // NaN and infinities become silence, since clamp alone would let a NaN through. Finite values
    // are limited, so 1.7 becomes 1.
    gain_.store(std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f, std::memory_order_relaxed);
}

void AudioEngine::setSuccessor(std::shared_ptr<AudioEngine> successor) {
    std::shared_ptr<AudioEngine> previous;
    {
        std::lock_guard lock(mutex_);
        // Both copies change under one lock, so the raw pointer for the output thread and the
        // owning one cannot end up naming different engines. The old engine is moved out to be
        // released after unlocking, because its destructor can wait for the output.
        successorRaw_.store(successor.get(), std::memory_order_release);
        previous = std::exchange(successor_, std::move(successor));
    }
    // An engine dropped here unregisters from the output, which waits out a render in progress
    // that may still have read the old pointer.
    previous.reset();
}

std::shared_ptr<AudioEngine> AudioEngine::successor() const {
    std::lock_guard lock(mutex_);
    return successor_;
}

// Flattens the graph into arrays so that rendering needs no search. Entry i describes nodes_[i],
// and each entry owns a run of link slots, one per input bus. Nodes with 4, 1 and 2 inputs get
// firstLink 0, 4 and 5, so input bus 1 of the third is links[6]. Needs mutex_ held, except in the
// constructor.
std::unique_ptr<RenderPlan> AudioEngine::compilePlan() const {
    auto plan = std::make_unique<RenderPlan>();
    plan->nodes = nodes_;
    const auto entryOf = [&](const AudioNode* node) {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            if (nodes_[i].get() == node) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    for (const auto& node : nodes_) {
        RenderPlan::Entry entry;
        entry.node = node.get();
        entry.firstLink = static_cast<int>(plan->links.size());
        entry.inputCount = node->numberOfInputs();
        if (node == mixer_) {
            entry.outputFormat = AudioFormat::float32(sampleRate(), 2);
        } else {
            entry.outputFormat = recordedFormat(node.get(), 0, false);
            // A node whose output was never connected falls back to the format of its input bus 0.
            if (!entry.outputFormat.isValid()) {
                entry.outputFormat = recordedFormat(node.get(), 0, true);
            }
        }
        plan->links.resize(plan->links.size() + static_cast<std::size_t>(entry.inputCount));
        plan->entries.push_back(entry);
    }
    // Runs after all entries exist, because a connection may name nodes in either order and the
    // reference into `entries` must not be moved by a push_back. Slots without a connection keep
    // the default Link.
    for (const Connection& c : connections_) {
        const RenderPlan::Entry& destination =
            plan->entries[static_cast<std::size_t>(entryOf(c.destination))];
        plan->links[static_cast<std::size_t>(destination.firstLink + c.destinationBus)] =
            RenderPlan::Link{entryOf(c.source), c.format};
    }
    plan->mixerEntry = entryOf(mixer_.get());
    return plan;
}

// Called with mutex_ held. The output thread keeps reading the old plan until its next render.
void AudioEngine::publishPlan() {
    std::unique_ptr<RenderPlan> fresh = compilePlan();
    // The swap comes before the old plan is retired and reclaimed: once it is out of plan_, a
    // render that starts later cannot pick it up.
    plan_.store(fresh.get());
    if (ownedPlan_) {
        retiredPlans_.push_back(std::move(ownedPlan_));
    }
    ownedPlan_ = std::move(fresh);
    reclaimPlans();
}

// A retired plan is freed once the output thread is not inside it. A render that began before the
// swap marked the plan in use first (see acquirePlan), so it is never freed under the reader.
void AudioEngine::reclaimPlans() {
    const RenderPlan* inUse = planInUse_.load();
    // A plan still in use stays in the list until a later graph change tries again, and its nodes
    // stay alive with it.
    std::erase_if(retiredPlans_, [&](const auto& plan) { return plan.get() != inUse; });
}

// Marks a plan, then checks that it is still current. If a swap came in between, the marked plan
// may already be freed, so it is not dereferenced and the newer one is marked instead. This relies
// on the default sequentially consistent order: either this re-read sees the new plan, or
// reclaimPlans sees the mark. There is a single mark, so only one thread may render at a time.
RenderPlan* AudioEngine::acquirePlan() noexcept {
    RenderPlan* plan = plan_.load();
    for (;;) {
        planInUse_.store(plan);
        RenderPlan* again = plan_.load();
        if (again == plan) {
            return plan;
        }
        plan = again;
    }
}

EngineRenderResult AudioEngine::render(float* out, int frames) noexcept {
    RenderPlan* plan = acquirePlan();
    // Without a plan or a rate the buffer is still filled, with two floats per frame, and the mark
    // is cleared so the plan can be reclaimed.
    if (!plan || plan->mixerEntry < 0 || sampleRate() <= 0) {
        std::fill(out, out + frames * 2, 0.0f);
        planInUse_.store(nullptr);
        return {};
    }
    // Collects what the nodes report during this one pass: whether the source ended, after how
    // many frames, and whether a tail is still held.
    RenderCycle cycle;
    AudioRenderContext context(*plan, plan->mixerEntry, cycle);
    plan->entries[static_cast<std::size_t>(plan->mixerEntry)].node->render(context, out, frames);
    double rate = 1;
    // The factors of all attached nodes multiply, connected or not: 1.5 and 0.5 give 0.75.
    for (const RenderPlan::Entry& entry : plan->entries) {
        rate *= entry.node->timeRate();
    }
    timeRate_.store(rate, std::memory_order_relaxed);
    // Cleared only after the last use of the plan's entries; from here a graph change may free it.
    planInUse_.store(nullptr);
    // A tail counts only while the source has not ended in this pass.
    tailHeld_.store(cycle.tailHeld && !cycle.sourceEnded, std::memory_order_release);
    if (cycle.sourceEnded) {
        if (AudioEngineSource* current = source()) {
            current->announceEnd();
        }
    }
    return EngineRenderResult{cycle.sourceEnded, cycle.framesBeforeEnd};
}

// An engine without a source counts as delivering, as does one whose source has stopped while a
// node still holds its tail.
bool AudioEngine::isSourceDelivering() const noexcept {
    const AudioEngineSource* current = source();
    return !current || current->isDelivering() || tailHeld_.load(std::memory_order_acquire);
}

void AudioEngine::beginHandOverFrom(const RenderedEngine& previous) noexcept {
    const float own = handOverGain_.load(std::memory_order_relaxed);
    // The gain is set before start() raises the running flag with release order, so a thread that
    // sees the engine running also sees this gain.
    setOutputGain(own >= 0 ? own : previous.outputGain());
    (void)start();
    if (AudioEngineSource* current = source()) {
        current->beginFromHandOver();
    }
    // The event names both engines by key, the ending one first, so handling it does not depend on
    // either still existing.
    AudioEventDispatcher::shared().post(
        AudioPlayerEvent{AudioPlayerEvent::Kind::HandOver, previous.key(), key()});
}

// Frames divided by the engine's rate: frame 88200 at 44100 Hz is 2 seconds. Gives 0 without a
// source or before the first mixer connection sets a rate.
double AudioEngine::sourceSeconds() const noexcept {
    const AudioEngineSource* current = source();
    const double rate = sampleRate();
    return current && rate > 0 ? static_cast<double>(current->sourceFrame()) / rate : 0.0;
}

void AudioEngine::requestReconfiguration() {
    AudioEventDispatcher::shared().post(AudioPlayerEvent{AudioPlayerEvent::Kind::Reconfigure, key(), 0});
}

std::vector<float> AudioEngine::renderOffline(std::int64_t frames) {
    // A negative count gives an empty result; unclamped, the cast would turn it into a huge size.
    std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * 2);
    for (std::int64_t done = 0; done < frames;) {
        const int chunk = static_cast<int>(std::min<std::int64_t>(kMaxRenderFrames, frames - done));
        // Each call covers at most kMaxRenderFrames. The returned result is ignored, so rendering
        // goes on to the full length after the source ends and does not move on to a successor.
        render(out.data() + done * 2, chunk);
        done += chunk;
    }
    return out;
}
