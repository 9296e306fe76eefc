/*
 * Plays one local file by joining a decoder, a decode thread, a frame ring and a source node to
 * the engine's main mixer. open() builds this chain once; prepare() then waits for decoded frames
 * and starts the engine, and resume() lets the node play. Changes that must be heard promptly go
 * through applyNow(), which passes them to the output with their kind. mutex_ guards the members,
 * while waits for the decode thread use pointers copied under the lock and run after it is
 * released. Events return through deliverEvent(), which calls the delegate.
 */
#include "audio/engine/AudioPlayer.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/engine/AudioDecodeThread.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioEventDispatcher.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioPlayerDelegate.h"
#include "audio/engine/AudioPlayerNode.h"
#include "audio/engine/FrameRing.h"
#include "audio/output/AudioOutput.h"
#include "shared/FilePathCodec.h"

#include <cmath>

namespace {
// Seconds of decoded audio ahead of the output: a busy machine may starve the decoder for a while.
constexpr double kRingSeconds = 5.0;
constexpr int kPrerollBlocks = 4;
constexpr double kPrerollTimeoutSeconds = 2.0;
// A start or a seek is rendered straight into what the output device buffers; this much more is
// decoded first, so that rendering never runs dry.
constexpr double kPrerollMarginSeconds = 0.1;

// Rounds up to whole blocks: at 48000 Hz, five seconds are 240000 frames. The floor of 8 keeps a
// usable ring at very low rates.
int ringBlocksFor(int sampleRate) {
    const double blocks = std::ceil(sampleRate * kRingSeconds / FrameRing::kBlockFrames);
    return std::max(8, static_cast<int>(blocks));
}
} // namespace

// Blocks to decode before the output renders a start or a seek.
int AudioPlayer::prerollBlocks() const {
    // Without an output, or while its buffer length is unknown, the fixed minimum is used.
    // Otherwise the device buffer plus the margin must be covered: 0.4 s at 44100 Hz asks for
    // 22050 frames, rounded up to whole blocks.
    const double seconds = engine_->output() ? engine_->output()->bufferSeconds() : 0;
    if (seconds <= 0 || format_.sampleRate <= 0) {
        return kPrerollBlocks;
    }
    const double blocks =
        std::ceil(format_.sampleRate * (seconds + kPrerollMarginSeconds) / FrameRing::kBlockFrames);
    return std::max(kPrerollBlocks, static_cast<int>(blocks));
}

// Several callers hold mutex_ here, so `apply` must not lock it again. With no output there is
// nothing to coordinate with, and the change is made directly.
void AudioPlayer::applyNow(AudioOutput::Change change, const std::function<void()>& apply) const {
    if (const std::shared_ptr<AudioOutput>& output = engine_->output()) {
        output->applyNow(*engine_, change, apply);
    } else {
        apply();
    }
}

std::shared_ptr<AudioPlayer> AudioPlayer::create(std::shared_ptr<AudioOutput> output) {
    if (!output) {
        output = AudioOutput::shared();
    }
    std::shared_ptr<AudioPlayer> player(new AudioPlayer(AudioEngine::create(std::move(output))));
    // Registration needs an existing shared_ptr, so it can't be done in the constructor. The
    // dispatcher keeps only a weak reference and doesn't prolong the player's life.
    AudioEventDispatcher::shared().registerPlayer(player->key(), player);
    return player;
}

AudioPlayer::AudioPlayer(std::shared_ptr<AudioEngine> engine) : engine_(std::move(engine)) {}

AudioPlayer::~AudioPlayer() {
    // Unregistering comes first, so later events no longer find this player.
    AudioEventDispatcher::shared().unregisterPlayer(key());
    engine_->pause();
    engine_->setSuccessor(nullptr);
    // The engine was given a raw pointer to the node, so it is cleared before the members are
    // destroyed.
    engine_->setSource(nullptr);
    if (decoder_) {
        decoder_->stop();
    }
}

std::uint64_t AudioPlayer::key() const {
    return engine_->key();
}

Status AudioPlayer::play(const QUrl& url) {
    if (Status prepared = prepare(url); !prepared) {
        return prepared;
    }
    resume();
    return Status::success();
}

Status AudioPlayer::prepare(const QUrl& url) {
    if (!url.isLocalFile()) {
        return Status::failure(
            QStringLiteral("Only local files can be played: %1").arg(url.toDisplayString()));
    }
    Result<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::open(FilePathCodec::localPath(url));
    if (!decoder) {
        return decoder.error();
    }
    return prepare(std::move(decoder).value());
}

Status AudioPlayer::prepare(std::unique_ptr<AudioDecoder> decoder) {
    if (!decoder) {
        return Status::failure(QStringLiteral("No decoder"));
    }
    if (Status opened = open(std::move(decoder)); !opened) {
        return opened;
    }
    std::shared_ptr<AudioDecodeThread> thread;
    int blocks = 0;
    {
        // Only the pointer and the block count are taken under the lock. Waiting with it held
        // would block pause() or currentTime() for up to two seconds.
        std::lock_guard lock(mutex_);
        thread = decoder_;
        blocks = prerollBlocks();
    }
    // Pre-roll: the first render after resume() finds frames waiting.
    thread->waitForPreroll(blocks, kPrerollTimeoutSeconds);
    return engine_->start();
}

Status AudioPlayer::open(std::unique_ptr<AudioDecoder> decoder) {
    std::lock_guard lock(mutex_);
    // node_ is never reset, so one successful open uses the player up. A failed one leaves the
    // members untouched, and another file may be tried.
    if (node_ || stopped_) {
        return Status::failure(QStringLiteral("This player already played a file"));
    }
    const AudioStreamInfo info = decoder->info();
    const AudioFormat format = AudioFormat::float32(info.sampleRate, info.channels);
    if (!format.isValid()) {
        return Status::failure(QStringLiteral("Unsupported stream: %1").arg(format.description()));
    }
    auto ring = std::make_shared<FrameRing>(info.channels, ringBlocksFor(info.sampleRate));
    auto thread = std::make_shared<AudioDecodeThread>(std::move(decoder), ring);
    auto node = std::make_shared<AudioPlayerNode>(key(), ring, thread, format);
    if (Status attached = engine_->attach(node); !attached) {
        return attached;
    }
    if (Status connected = engine_->connect(*node, engine_->mainMixerNode(), format); !connected) {
        (void)engine_->detach(*node);
        return connected;
    }
    // An end position set before the file was opened could not be turned into frames until its
    // sample rate was known.
    if (endSeconds_) {
        node->setEndFrame(std::llround(*endSeconds_ * info.sampleRate));
    }
    engine_->setSource(node.get());
    ring_ = std::move(ring);
    decoder_ = thread;
    node_ = std::move(node);
    format_ = format;
    totalFrames_ = info.totalFrames;
    // Started last, once the graph is connected and the members are set, so no failure path above
    // has a running thread to stop.
    thread->start();
    return Status::success();
}

void AudioPlayer::waitForBufferedAudio(double seconds) const {
    std::shared_ptr<AudioDecodeThread> thread;
    int blocks = 0;
    {
        std::lock_guard lock(mutex_);
        if (!decoder_) {
            return;
        }
        // The copy keeps the decode thread object alive during the wait, which runs without the
        // lock.
        thread = decoder_;
        blocks = ring_->blockCount();
        // A full ring is topped up only once half of it is read: asked for all of it, fill it now.
        ring_->wakeProducer();
    }
    thread->waitForPreroll(blocks, seconds);
}

void AudioPlayer::pause() {
    std::lock_guard lock(mutex_);
    // A player that is already paused, or has no file, causes no work in the output.
    if (node_ && node_->isPlaying()) {
        applyNow(AudioOutput::Change::Pause, [&] { node_->setPlaying(false); });
    }
}

bool AudioPlayer::resume() {
    std::lock_guard lock(mutex_);
    // A stopped or finished player can't be revived; playing the file again takes a new one.
    if (!node_ || stopped_ || node_->hasFinished()) {
        return false;
    }
    // Already playing (a successor after its hand-over): what the device holds of it stays.
    if (!node_->isPlaying()) {
        applyNow(AudioOutput::Change::Resume, [&] { node_->setPlaying(true); });
    }
    return engine_->start().ok();
}

void AudioPlayer::stop() {
    std::shared_ptr<AudioDecodeThread> thread;
    std::shared_ptr<AudioPlayer> successor;
    {
        // stopped_ is set under the same lock that resume() and seek() take, so neither can
        // restart playback afterwards.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // An ended source is not cut: the end of its sound may still be in the device.
        if (node_ && node_->isPlaying()) {
            applyNow(AudioOutput::Change::Restart, [&] { node_->setPlaying(false); });
        } else if (node_) {
            node_->setPlaying(false);
        }
        thread = decoder_;
        // Moved into a local that outlives the lock: if this was the last reference, the
        // successor's destructor runs with mutex_ free.
        successor = std::move(successor_);
    }
    engine_->setSuccessor(nullptr);
    engine_->pause();
    // decoder_ stays set after the stop, so duration() and the error message can still be read
    // from it.
    if (thread) {
        thread->stop();
    }
}

bool AudioPlayer::isPlaying() const {
    std::lock_guard lock(mutex_);
    return node_ && !stopped_ && node_->isPlaying();
}

bool AudioPlayer::hasFinished() const {
    std::lock_guard lock(mutex_);
    return node_ && node_->hasFinished();
}

bool AudioPlayer::seek(double seconds) {
    std::shared_ptr<AudioDecodeThread> thread;
    std::shared_ptr<AudioPlayerNode> node;
    std::int64_t frame = 0;
    int blocks = 0;
    {
        std::lock_guard lock(mutex_);
        if (!node_ || stopped_ || !std::isfinite(seconds)) {
            // NaN and infinity are refused here, since llround has no defined result for them.
            return false;
        }
        // 10.5 s at 44100 Hz becomes frame 463050. Negative times go to 0, and times past the end
        // go to the last position when the length is known; a negative totalFrames_ means it
        // isn't.
        frame = std::llround(std::max(0.0, seconds) * format_.sampleRate);
        if (totalFrames_ >= 0) {
            frame = std::min(frame, totalFrames_);
        }
        thread = decoder_;
        node = node_;
        blocks = prerollBlocks();
    }
    // The decode thread is asked first: if it refuses, the node keeps its position and playback
    // goes on as before.
    if (!thread->seek(frame)) {
        return false;
    }
    node->rewind(frame);
    // The new position replaces what the device holds of the old one, so it must be decoded first.
    thread->waitForPreroll(blocks, kPrerollTimeoutSeconds);
    // Nothing is left to change at this point, so `apply` is empty; the call only makes the output
    // start again from the new position.
    applyNow(AudioOutput::Change::Restart, [] {});
    return true;
}

Status AudioPlayer::setVolume(float volume) {
    // NaN fails both range comparisons, so it needs its own test.
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) {
        return Status::failure(QStringLiteral("A volume lies between 0 and 1"));
    }
    // An unchanged level skips the output entirely.
    if (volume != engine_->outputGain()) {
        applyNow(AudioOutput::Change::Level, [&] { engine_->setOutputGain(volume); });
    }
    return Status::success();
}

float AudioPlayer::volume() const {
    return engine_->outputGain();
}

double AudioPlayer::currentTime() const {
    std::lock_guard lock(mutex_);
    if (!node_ || format_.sampleRate <= 0) {
        return -1;
    }
    // Frames are counted at the file's own rate: 66150 at 44100 Hz gives 1.5 s.
    return static_cast<double>(node_->position()) / format_.sampleRate;
}

double AudioPlayer::heardTime() const {
    if (const std::shared_ptr<AudioOutput>& output = engine_->output()) {
        // The engine's heard track maps the device frame now audible to a file position. It has no
        // answer before something was rendered, and the source position then stands in.
        if (const std::optional<double> heard = engine_->heardTrack().positionAt(output->heardFrame())) {
            return *heard;
        }
    }
    return currentTime();
}

double AudioPlayer::secondsUntilRenderedIsHeard() const {
    const std::shared_ptr<AudioOutput>& output = engine_->output();
    const std::optional<std::int64_t> end = engine_->heardTrack().endDeviceFrame();
    // Without an output or a rendered frame there is nothing to wait for, hence 0.
    return output && end ? output->secondsUntilHeard(*end) : 0.0;
}

double AudioPlayer::duration() const {
    std::lock_guard lock(mutex_);
    // An exact frame count is preferred; without one the decoder's own figure is used, or 0 before
    // a file is opened.
    if (totalFrames_ < 0 || format_.sampleRate <= 0) {
        return decoder_ ? decoder_->info().duration : 0;
    }
    return static_cast<double>(totalFrames_) / format_.sampleRate;
}

void AudioPlayer::setEndPosition(std::optional<double> seconds) {
    std::lock_guard lock(mutex_);
    // A non-finite end counts as no end at all.
    if (seconds && !std::isfinite(*seconds)) {
        seconds.reset();
    }
    endSeconds_ = seconds;
    if (node_) {
        // -1 removes the limit from the node. Otherwise 180.5 s at 44100 Hz ends at frame 7960050.
        node_->setEndFrame(seconds ? std::llround(std::max(0.0, *seconds) * format_.sampleRate) : -1);
    }
}

Status AudioPlayer::setSuccessor(std::shared_ptr<AudioPlayer> successor) {
    if (successor.get() == this) {
        return Status::failure(QStringLiteral("A player cannot follow itself"));
    }
    // One render call can carry on into the successor only if both engines belong to the same
    // output. Null passes this check and clears the hand-over.
    if (successor && successor->engine_->output() != engine_->output()) {
        return Status::failure(QStringLiteral("The next player renders to another output"));
    }
    engine_->setSuccessor(successor ? successor->engine_ : nullptr);
    // Declared before the lock so that it is destroyed after it: releasing the old successor may
    // run its whole destructor, which must not happen under mutex_.
    std::shared_ptr<AudioPlayer> previous;
    std::lock_guard lock(mutex_);
    previous = std::exchange(successor_, std::move(successor));
    return Status::success();
}

void AudioPlayer::setHandOverVolume(float volume) {
    engine_->setHandOverGain(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f);
}

std::shared_ptr<AudioPlayer> AudioPlayer::successor() const {
    std::lock_guard lock(mutex_);
    return successor_;
}

std::shared_ptr<AudioNode> AudioPlayer::sourceNode() const {
    std::lock_guard lock(mutex_);
    return node_;
}

AudioFormat AudioPlayer::format() const {
    std::lock_guard lock(mutex_);
    return format_;
}

std::uint64_t AudioPlayer::underrunCount() const {
    std::lock_guard lock(mutex_);
    return node_ ? node_->underruns() : 0;
}

void AudioPlayer::deliverEvent(const AudioPlayerEvent& event, const std::shared_ptr<AudioPlayer>& other) {
    // Read once, so the null check and the calls below use the same pointer even if setDelegate()
    // runs meanwhile.
    AudioPlayerDelegate* delegate = delegate_.load();
    if (!delegate) {
        return;
    }
    // Holds the player through the callback, even if the delegate drops its own reference.
    const std::shared_ptr<AudioPlayer> self = shared_from_this();
    switch (event.kind) {
    case AudioPlayerEvent::Kind::RenderingComplete:
        delegate->audioPlayerRenderingComplete(self);
        break;
    case AudioPlayerEvent::Kind::Error: {
        std::shared_ptr<AudioDecodeThread> thread;
        {
            std::lock_guard lock(mutex_);
            thread = decoder_;
        }
        // The lock is already released, so the delegate may call back into the player.
        delegate->audioPlayerEncounteredError(self, Error{thread ? thread->failureMessage() : QString()});
        break;
    }
    case AudioPlayerEvent::Kind::HandOver:
        delegate->audioPlayerDidHandOver(self, other);
        break;
    case AudioPlayerEvent::Kind::Reconfigure:
        reconfigure(*delegate);
        break;
    }
}

// The graph keeps what it has when the answered node already takes the player's output (through
// the effect chain or directly); otherwise the source is connected to it.
void AudioPlayer::reconfigure(AudioPlayerDelegate& delegate) {
    const std::shared_ptr<AudioNode> source = sourceNode();
    const AudioFormat streamFormat = format();
    std::shared_ptr<AudioNode> target =
        delegate.audioPlayerReconfigureProcessingGraph(shared_from_this(), *engine_, streamFormat);
    // Before a file is opened there is no source to connect, and a null answer leaves the graph as
    // it is.
    if (!source || !target) {
        return;
    }
    std::shared_ptr<AudioNode> node = source;
    // Follows output 0 from node to node. With source -> effect -> mixer and the mixer as answer,
    // the third pass finds it and nothing changes; a target outside the chain ends the walk at
    // null and gets connected. The limit of 64 ends the walk even if the connections form a loop.
    for (int hops = 0; node && hops < 64; ++hops) {
        if (node == target) {
            return;
        }
        const std::optional<AudioConnectionPoint> next = engine_->outputConnectionPoint(*node, 0);
        node = next ? next->node : nullptr;
    }
    (void)engine_->connect(*source, *target, streamFormat);
}
