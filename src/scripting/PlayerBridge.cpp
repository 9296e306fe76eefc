/*
 * Lets scripts drive and read the player from their own thread. Commands are packed into closures
 * and posted to the main queue, while readers ask services_->player directly, so a read right
 * after play() may still show the old state. Volume is the exception: setVolume records the value
 * in pendingVolume_ before posting, and volume() prefers that record until the player's own queue
 * has passed the write.
 */
#include "scripting/PlayerBridge.h"

#include "platform/js/JsValues.h"
#include "platform/js/ScriptContext.h"
#include "playback/PlayerManager.h"
#include "playback/PlayerVolume.h"
#include "remote/PlayerCommands.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValueObjects.h"
#include "shared/DispatchQueue.h"

namespace {

const QString shims = QStringLiteral(R"JS((function(bridge) {
    var player = {};
    player.play = function() { bridge.play(); };
    player.pause = function() { bridge.pause(); };
    player.stop = function() { bridge.stop(); };
    player.next = function() { bridge.next(); };
    player.previous = function() { bridge.previous(); };
    player.seek = function(seconds) { bridge.seek(seconds); };
    player.getCurrentTrack = function() { return bridge.currentTrack(); };
    player.getPosition = function() { return bridge.position(); };
    player.getIsPlaying = function() { return bridge.isPlaying(); };
    player.getVolume = function() { return bridge.volume(); };
    player.setVolume = function(volume) { bridge.setVolume(volume); };
    return player;
}))JS");

} // namespace

// Needs `velmora.player` to exist when it runs, as defineProperty throws on undefined. The
// accessors call the get and set functions at each use, so they hold no state. Without a setter,
// assigning to currentTrack, position or isPlaying changes nothing, and throws in strict mode.
const QString PlayerBridge::propertyScript = QStringLiteral(R"JS(
Object.defineProperty(velmora.player, 'currentTrack', {
    get: function() { return velmora.player.getCurrentTrack(); }, configurable: true });
Object.defineProperty(velmora.player, 'position', {
    get: function() { return velmora.player.getPosition(); }, configurable: true });
Object.defineProperty(velmora.player, 'isPlaying', {
    get: function() { return velmora.player.getIsPlaying(); }, configurable: true });
Object.defineProperty(velmora.player, 'volume', {
    get: function() { return velmora.player.getVolume(); },
    set: function(v) { velmora.player.setVolume(v); }, configurable: true });
)JS");

JsOutcome PlayerBridge::make(ScriptContext& context, std::shared_ptr<ScriptServices> services) {
    return ScriptBridge::make<PlayerBridge>(context, std::move(services), shims);
}

void PlayerBridge::play() {
    // Captures the player by reference and not the bridge, so a context dropped before the block
    // runs does no harm; the player itself must outlive the queued blocks. The other commands
    // follow the same pattern.
    DispatchQueue::main().async([&player = services_->player] { PlayerCommands::play(player); });
}

void PlayerBridge::pause() {
    DispatchQueue::main().async([&player = services_->player] { PlayerCommands::pause(player); });
}

void PlayerBridge::stop() {
    DispatchQueue::main().async(
        [&player = services_->player] { PlayerCommands::perform(&PlayerManager::stop, player); });
}

void PlayerBridge::next() {
    DispatchQueue::main().async([&player = services_->player] { PlayerCommands::next(player); });
}

void PlayerBridge::previous() {
    DispatchQueue::main().async([&player = services_->player] { PlayerCommands::previous(player); });
}

void PlayerBridge::seek(const QJSValue& seconds) {
    // The number is taken out here, on the scripting thread, because a QJSValue is tied to its
    // engine and must not travel to the main queue.
    DispatchQueue::main().async(PlayerCommands::seekClosure(seconds.toNumber(), services_->player));
}

QJSValue PlayerBridge::currentTrack() const {
    const std::optional<Track> track = services_->player.currentTrack();
    if (!track) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    return JsValues::toJs(context_.engine(), ScriptValueObjects::track(*track));
}

double PlayerBridge::position() const {
    // Copies the engine player under the state lock and asks it after the lock is free.
    return services_->player.currentPosition();
}

bool PlayerBridge::isPlaying() const {
    // Every state other than playing reads as false, paused included.
    return services_->player.playbackState() == PlaybackState::playing;
}

double PlayerBridge::volume() const {
    // A pending value wins over the player's. The player is asked in both cases, since the
    // argument of value_or is evaluated before the call.
    return pendingVolume_.value().value_or(services_->player.volume());
}

void PlayerBridge::setVolume(const QJSValue& volume) {
    const float level = static_cast<float>(volume.toNumber());
    // Must come before the post, so that a read in the script's next statement finds the value.
    // What is remembered is the clamped level, so an out-of-range request does not read back as
    // written. If 0.2 and then 0.5 are set, both in range, the count is 2; the first landing
    // leaves 1 and reads still give 0.5, and the second leaves 0 and hands reads back to the
    // player.
    std::function<void()> landed = pendingVolume_.begin(PlayerVolume::clampRequested(level));
    PlayerManager& player = services_->player;
    // `landed` shares ownership of the counter, so it can run after the bridge is gone.
    DispatchQueue::main().async([&player, level, landed = std::move(landed)] {
        PlayerCommands::volumeClosure(level, player)();
        // The player stores the volume on its own queue, behind the request just made.
        player.playerQueue().async(landed);
    });
}
