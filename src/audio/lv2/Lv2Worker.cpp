/*
 * Carries work from the audio thread to a worker thread and the answers back. scheduleWork() puts
 * a request in one ring and releases a semaphore permit; run() takes both and calls the plug-in,
 * which answers through respond() into the other ring. deliverResponses() empties that ring on the
 * output thread. Each ring relies on having one writer and one reader.
 */
#include "audio/lv2/Lv2Worker.h"

bool Lv2Worker::Ring::write(const void* body, std::uint32_t size) noexcept {
    // A message is its length followed by its bytes: 100 bytes take up 104.
    const std::size_t needed = sizeof size + size;
    if (needed > space()) {
        return false;
    }
    const std::size_t head = head_.load(std::memory_order_relaxed);
    copyIn(head, &size, sizeof size);
    copyIn(head + sizeof size, body, size);
    // Stored last, with release, so the reader sees the new head only once the whole message is in
    // place.
    head_.store(head + needed, std::memory_order_release);
    return true;
}

bool Lv2Worker::Ring::read(std::uint8_t* out, std::uint32_t& size) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_acquire) == tail) {
        return false;
    }
    copyOut(tail, &size, sizeof size);
    copyOut(tail + sizeof size, out, size);
    // Moving the tail gives the space back to the writer, so it must follow the copying.
    tail_.store(tail + sizeof size + size, std::memory_order_release);
    return true;
}

std::size_t Lv2Worker::Ring::space() const noexcept {
    // Head and tail only count upwards and are reduced to an index on access. With head 65540 and
    // tail 65530, 10 bytes are in use and the next write goes to index 4.
    return data_.size() - (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
}

void Lv2Worker::Ring::copyIn(std::size_t at, const void* from, std::size_t bytes) noexcept {
    const auto* source = static_cast<const std::uint8_t*>(from);
    for (std::size_t i = 0; i < bytes; ++i) {
        data_[(at + i) % data_.size()] = source[i];
    }
}

void Lv2Worker::Ring::copyOut(std::size_t at, void* to, std::size_t bytes) const noexcept {
    auto* target = static_cast<std::uint8_t*>(to);
    for (std::size_t i = 0; i < bytes; ++i) {
        target[i] = data_[(at + i) % data_.size()];
    }
}

Lv2Worker::Lv2Worker() {
    schedule_.handle = this;
    schedule_.schedule_work = &Lv2Worker::scheduleWork;
}

Lv2Worker::~Lv2Worker() {
    stop();
}

void Lv2Worker::start(const LV2_Worker_Interface* interface, LV2_Handle handle) {
    interface_ = interface;
    handle_ = handle;
    // Without a thread, scheduleWork() refuses requests.
    if (interface_ && interface_->work && !thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

void Lv2Worker::stop() {
    if (thread_.joinable()) {
        // The flag is set before the permit, so the woken thread sees it and leaves; requests
        // still waiting are dropped.
        stopping_.store(true, std::memory_order_release);
        pending_.release();
        thread_.join();
    }
}

LV2_Worker_Status Lv2Worker::scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size,
                                          const void* data) {
    auto* self = static_cast<Lv2Worker*>(handle);
    // At most half the ring per message: 32768 bytes plus the length fit an empty ring and the
    // read buffers.
    if (!self->thread_.joinable() || size > kRingBytes / 2 || !self->requests_.write(data, size)) {
        return LV2_WORKER_ERR_NO_SPACE;
    }
    // One permit per stored message, released after the write so that the woken worker finds it.
    self->pending_.release();
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Lv2Worker::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Worker*>(handle);
    return size <= kRingBytes / 2 && self->responses_.write(data, size) ? LV2_WORKER_SUCCESS
                                                                        : LV2_WORKER_ERR_NO_SPACE;
}

void Lv2Worker::run() {
    for (;;) {
        pending_.acquire();
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        std::uint32_t size = 0;
        if (requests_.read(workBuffer_.data(), size)) {
            interface_->work(handle_, &Lv2Worker::respond, this, size, workBuffer_.data());
        }
    }
}

void Lv2Worker::deliverResponses() noexcept {
    if (!interface_) {
        return;
    }
    std::uint32_t size = 0;
    // Answers that arrive while this loop runs are delivered too.
    while (responses_.read(responseBuffer_.data(), size)) {
        if (interface_->work_response) {
            interface_->work_response(handle_, size, responseBuffer_.data());
        }
    }
    // end_run is called after each run, even when no answer was waiting.
    if (interface_->end_run) {
        interface_->end_run(handle_);
    }
}
