/*
 * Gathers the readiness of many sockets in one epoll set and passes it to a handler in batches. A
 * single notifier on the epoll descriptor wakes dispatch(), which turns the raw flags into events
 * carrying the owner's tags. The batch buffer is reused, so the span given to the handler holds
 * good only during that call.
 */
#include "platform/SocketPoller.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

namespace {

constexpr int kBatch = 64;
// Full batches handled in one wake-up before the event loop gets its turn (timers, posted work).
constexpr int kMaxBatchesPerWakeUp = 8;

// With no interest the result is 0, yet epoll still reports hang-ups and errors, so a socket added
// with none can turn up in a batch.
std::uint32_t epollEvents(unsigned interest) {
    std::uint32_t events = 0;
    if (interest & SocketPoller::readable) {
        events |= EPOLLIN | EPOLLRDHUP;
    }
    if (interest & SocketPoller::writable) {
        events |= EPOLLOUT;
    }
    return events;
}

} // namespace

SocketPoller::SocketPoller(Handler handler) : handler_(std::move(handler)) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        return;
    }
    events_.reserve(kBatch);
    // The epoll descriptor itself is readable while any watched socket is ready.
    notifier_ = std::make_unique<QSocketNotifier>(epoll_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { dispatch(); });
}

SocketPoller::~SocketPoller() {
    notifier_.reset(); // before the descriptor it watches is closed
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

bool SocketPoller::add(int descriptor, unsigned interest, void* tag) {
    epoll_event event{};
    event.events = epollEvents(interest);
    event.data.ptr = tag;
    return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, descriptor, &event) == 0;
}

// Replaces the tag as well as the interest, so the tag must be passed again even when only the
// interest changes.
bool SocketPoller::change(int descriptor, unsigned interest, void* tag) {
    epoll_event event{};
    event.events = epollEvents(interest);
    event.data.ptr = tag;
    return ::epoll_ctl(epoll_, EPOLL_CTL_MOD, descriptor, &event) == 0;
}

void SocketPoller::remove(int descriptor) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, descriptor, nullptr);
}

void SocketPoller::dispatch() {
    epoll_event raw[kBatch];
    for (int round = 0; round < kMaxBatchesPerWakeUp; ++round) {
        // Timeout 0: takes what is ready now and never blocks the event loop.
        const int count = ::epoll_wait(epoll_, raw, kBatch, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        events_.clear();
        for (int i = 0; i < count; ++i) {
            const std::uint32_t flags = raw[i].events;
            // A hang-up or an error sets both flags, so an owner waiting only to write learns of
            // it as well.
            events_.push_back({raw[i].data.ptr, (flags & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0,
                               (flags & (EPOLLOUT | EPOLLHUP | EPOLLERR)) != 0});
        }
        handler_(events_);
        // A batch that is not full has emptied the ready list. After 8 full ones, 512 events, the
        // loop ends anyway; sockets still ready keep the epoll descriptor readable, so the
        // notifier fires again.
        if (count < kBatch) {
            return;
        }
    }
}
