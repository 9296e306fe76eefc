#pragma once

#include "shared/DispatchQueue.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

// Work for a view run off the main thread, its result handed back on the main thread only while
// the view still exists and the work is still the view's newest: a page may be closed, or may have
// asked again, before an older answer comes back. Make and use it on the main thread.
class AsyncDelivery {
public:
    explicit AsyncDelivery(QObject* receiver)
        : receiver_(receiver), generation_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}
    // Answers still on their way are dropped.
    ~AsyncDelivery() { invalidate(); }

    AsyncDelivery(const AsyncDelivery&) = delete;
    AsyncDelivery& operator=(const AsyncDelivery&) = delete;

    // Runs `work` on the global queue and `deliver` with its result on the main thread. Starts a new
    // generation: answers of earlier runs are dropped.
    template <class Work, class Deliver> void run(Work work, Deliver deliver) {
        const std::uint64_t generation = ++*generation_;
        DispatchQueue::global().async([receiver = receiver_, current = generation_, generation,
                                       work = std::move(work), deliver = std::move(deliver)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                DispatchQueue::main().async([receiver, current, generation, deliver]() mutable {
                    if (receiver && current->load() == generation) {
                        deliver();
                    }
                });
            } else {
                auto result = work();
                DispatchQueue::main().async(
                    [receiver, current, generation, deliver, result = std::move(result)]() mutable {
                        if (receiver && current->load() == generation) {
                            deliver(std::move(result));
                        }
                    });
            }
        });
    }

    void invalidate() { ++*generation_; }
    std::uint64_t generation() const { return generation_->load(); }

private:
    QPointer<QObject> receiver_;
    std::shared_ptr<std::atomic<std::uint64_t>> generation_;
};
