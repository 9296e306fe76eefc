/*
 * Keeps reports as plain values, with players named by key and not by pointer, so the list does
 * not prolong a player's life. Tests usually trigger something, call waitFor(), and then look at
 * reports() for the details, such as the thread a callback came on.
 */
#pragma once

#include "audio/engine/AudioPlayerDelegate.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Records what players report, with the thread they report on, and lets a test wait for it.
class RecordingPlayerDelegate : public AudioPlayerDelegate {
public:
    enum class Kind { RenderingComplete, Reconfigure, Error, HandOver };
    // The callbacks fill this in member order by aggregate initialisation, so a reordered or
    // inserted field means changing them too.
    struct Report {
        Kind kind;
        std::uint64_t playerKey;
        // The successor's key for HandOver; 0 for the other kinds.
        std::uint64_t otherKey;
        // Filled for Error only.
        QString message;
        bool onMainThread;
    };

    void audioPlayerRenderingComplete(const std::shared_ptr<AudioPlayer>& player) override;
    std::shared_ptr<AudioNode>
    audioPlayerReconfigureProcessingGraph(const std::shared_ptr<AudioPlayer>& player, AudioEngine& engine,
                                          const AudioFormat& format) override;
    void audioPlayerEncounteredError(const std::shared_ptr<AudioPlayer>& player, const Error& error) override;
    void audioPlayerDidHandOver(const std::shared_ptr<AudioPlayer>& player,
                                const std::shared_ptr<AudioPlayer>& successor) override;

    std::vector<Report> reports() const;
    int count(Kind kind, std::uint64_t playerKey = 0) const;
    // Waits until `count(kind, key)` reaches `atLeast`, at most `seconds`.
    bool waitFor(Kind kind, std::uint64_t playerKey, int atLeast, double seconds) const;

private:
    void add(Report report);

    // Mutable, with the condition variable, so that the const readers can lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Report> reports_;
};
