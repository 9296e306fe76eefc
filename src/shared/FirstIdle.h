#pragma once

#include <functional>

// Work that can wait until the program's window is up: it runs on the main thread right after the
// main event loop first has nothing to do. Main thread only.
class FirstIdle {
public:
    using Task = std::function<void()>;

    // Runs `task` after the first wait of the main thread's event loop that comes after this call;
    // at once when there is no event dispatcher to wait on.
    static void after(Task task);
};
