#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A value a script has set through a command that takes effect on another thread, kept so that the
// script's own reads see it until the command has landed: reads after a write give what was written.
// Written and read on the scripting thread; the completion it hands out may run on any thread, and
// may outlive the context.
template <typename T> class PendingWrite {
public:
    // Remembers `value`; the returned function is to be called once the command has taken effect.
    std::function<void()> begin(T value) {
        value_ = value;
        inFlight_->fetch_add(1, std::memory_order_acq_rel);
        return [inFlight = inFlight_] { inFlight->fetch_sub(1, std::memory_order_acq_rel); };
    }

    // The value of the last write while any write is still on its way, else nothing.
    std::optional<T> value() const {
        if (inFlight_->load(std::memory_order_acquire) > 0) {
            return value_;
        }
        return std::nullopt;
    }

private:
    T value_{};
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
};
