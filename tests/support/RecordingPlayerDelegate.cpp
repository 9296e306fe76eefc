/*
 * Turns the player callbacks into entries of one list, which tests read from another thread. The
 * callbacks go through add(), which appends under the mutex and wakes the waiters; the readers
 * take the same mutex. Entries are never removed, so counts only grow.
 */
#include "support/RecordingPlayerDelegate.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioPlayer.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>

namespace {
bool onMainThread() {
    // False as well when no QCoreApplication exists, since there is then no main thread to compare
    // with.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

void RecordingPlayerDelegate::audioPlayerRenderingComplete(const std::shared_ptr<AudioPlayer>& player) {
    add({Kind::RenderingComplete, player->key(), 0, {}, onMainThread()});
}

std::shared_ptr<AudioNode>
RecordingPlayerDelegate::audioPlayerReconfigureProcessingGraph(const std::shared_ptr<AudioPlayer>& player,
                                                               AudioEngine& engine, const AudioFormat&) {
    add({Kind::Reconfigure, player->key(), 0, {}, onMainThread()});
    // The engine needs a node to connect the player to; the main mixer serves for whatever format
    // is announced.
    return engine.mainMixer();
}

void RecordingPlayerDelegate::audioPlayerEncounteredError(const std::shared_ptr<AudioPlayer>& player,
                                                          const Error& error) {
    add({Kind::Error, player->key(), 0, error.message, onMainThread()});
}

void RecordingPlayerDelegate::audioPlayerDidHandOver(const std::shared_ptr<AudioPlayer>& player,
                                                     const std::shared_ptr<AudioPlayer>& successor) {
    // A missing successor is recorded as key 0.
    add({Kind::HandOver, player->key(), successor ? successor->key() : 0, {}, onMainThread()});
}

void RecordingPlayerDelegate::add(Report report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    changed_.notify_all();
}

std::vector<RecordingPlayerDelegate::Report> RecordingPlayerDelegate::reports() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can go through it while players keep reporting.
    return reports_;
}

int RecordingPlayerDelegate::count(Kind kind, std::uint64_t playerKey) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(reports_.begin(), reports_.end(), [&](const Report& r) {
        // Key 0 stands for any player.
        return r.kind == kind && (playerKey == 0 || r.playerKey == playerKey);
    }));
}

bool RecordingPlayerDelegate::waitFor(Kind kind, std::uint64_t playerKey, int atLeast, double seconds) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so reports that came earlier count too and a
    // test cannot miss one. It counts here and does not call count(), which would lock the mutex
    // this thread already holds. On a timeout the result is the condition's last value, normally
    // false.
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return std::count_if(reports_.begin(), reports_.end(), [&](const Report& r) {
                   return r.kind == kind && (playerKey == 0 || r.playerKey == playerKey);
               }) >= atLeast;
    });
}
