#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

// A step that might never return (a library searching a cut file for good), run so that a hang
// fails the test program instead of blocking the run.
namespace BoundedStep {

// Far beyond what any small file needs on a busy machine; only a hang gets there.
constexpr auto kLimit = std::chrono::seconds(120);

// Runs `step` on a thread of its own and gives its result; when it has not returned within the
// limit, the program ends at once with a failure naming `what`.
template <typename Step> auto run(const char* what, Step step) {
    std::packaged_task<decltype(step())()> task(std::move(step));
    auto result = task.get_future();
    std::thread worker(std::move(task));
    if (result.wait_for(kLimit) == std::future_status::timeout) {
        std::fprintf(stderr, "FAILED: %s did not return within %lld s\n", what,
                     static_cast<long long>(kLimit.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    worker.join();
    return result.get();
}

} // namespace BoundedStep
