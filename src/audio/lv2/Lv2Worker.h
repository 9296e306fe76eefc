#pragma once

#include <lv2/worker/worker.h>

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <thread>
#include <vector>

// The host side of a plug-in's worker: what the plug-in schedules from run() is done on a thread of
// its own, and the answers are handed back to the plug-in on the output thread after its next run().
// The two hand-overs are lock-free rings of fixed size, so the output thread neither locks nor
// allocates; a request that does not fit is refused, as the worker extension allows.
class Lv2Worker {
public:
    static constexpr std::size_t kRingBytes = 1 << 16;

    Lv2Worker();
    ~Lv2Worker(); // stops the thread; call stop() before the plug-in instance is freed
    Lv2Worker(const Lv2Worker&) = delete;
    Lv2Worker& operator=(const Lv2Worker&) = delete;

    // The feature the plug-in is instantiated with.
    const LV2_Worker_Schedule* schedule() const { return &schedule_; }
    // Once instantiated: the plug-in's worker interface and handle (none: nothing is ever run).
    void start(const LV2_Worker_Interface* interface, LV2_Handle handle);
    void stop();

    // Output thread, after each run(): the answers that arrived, then end_run.
    void deliverResponses() noexcept;

private:
    class Ring {
    public:
        explicit Ring(std::size_t bytes) : data_(bytes) {}
        bool write(const void* body, std::uint32_t size) noexcept;
        // A whole message into `out` (room for kRingBytes); false when none is waiting.
        bool read(std::uint8_t* out, std::uint32_t& size) noexcept;

    private:
        std::size_t space() const noexcept;
        void copyIn(std::size_t at, const void* from, std::size_t bytes) noexcept;
        void copyOut(std::size_t at, void* to, std::size_t bytes) const noexcept;

        std::vector<std::uint8_t> data_;
        std::atomic<std::size_t> head_{0}; // written by the producer
        std::atomic<std::size_t> tail_{0}; // written by the consumer
    };

    static LV2_Worker_Status scheduleWork(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    void run();

    LV2_Worker_Schedule schedule_;
    const LV2_Worker_Interface* interface_ = nullptr;
    LV2_Handle handle_ = nullptr;
    Ring requests_{kRingBytes};
    Ring responses_{kRingBytes};
    std::vector<std::uint8_t> workBuffer_ = std::vector<std::uint8_t>(kRingBytes);     // worker thread only
    std::vector<std::uint8_t> responseBuffer_ = std::vector<std::uint8_t>(kRingBytes); // output thread only
    std::counting_semaphore<> pending_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
