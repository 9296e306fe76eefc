#pragma once

#include <memory>
#include <vector>

class AudioPlayer;
class EffectChainManager;

// Engine players the player manager has let go: stopped at once, kept alive for a delay, then their
// effect nodes are detached from their engine and they are released. The delayed clean-up runs on
// the global queue; once this object is gone none runs any more.
class RetiredPlayers {
public:
    RetiredPlayers(EffectChainManager& effects, double cleanupDelaySeconds);
    ~RetiredPlayers();

    RetiredPlayers(const RetiredPlayers&) = delete;
    RetiredPlayers& operator=(const RetiredPlayers&) = delete;

    // Any thread; none is ignored. The player reports to no one from here on.
    void retire(std::shared_ptr<AudioPlayer> player);
    // The players still waiting for their clean-up.
    std::vector<std::shared_ptr<AudioPlayer>> waiting() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    const double cleanupDelay_;
};
