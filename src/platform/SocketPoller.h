#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QSocketNotifier;

// Many non-blocking sockets watched through one epoll set, whose readiness reaches the event loop
// of the thread that made it through a single notifier: one wake-up serves every socket that is
// ready, and a socket costs the loop nothing while it waits. Each socket is known by a tag of the
// owner's choosing; the owner must keep a tag valid until the batch it may arrive in is handled.
class SocketPoller {
public:
    enum Interest : unsigned { none = 0, readable = 1, writable = 2 };
    struct Event {
        void* tag;
        bool readable; // also set for the peer's end and for errors: a read tells which
        bool writable;
    };
    using Handler = std::function<void(std::span<const Event> events)>;

    explicit SocketPoller(Handler handler);
    ~SocketPoller();
    SocketPoller(const SocketPoller&) = delete;
    SocketPoller& operator=(const SocketPoller&) = delete;

    bool isValid() const { return epoll_ >= 0; }
    bool add(int descriptor, unsigned interest, void* tag);
    bool change(int descriptor, unsigned interest, void* tag);
    // Closing a descriptor unwatches it too.
    void remove(int descriptor);

private:
    void dispatch();

    int epoll_ = -1;
    Handler handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Event> events_;
};
