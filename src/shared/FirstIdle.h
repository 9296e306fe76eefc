#pragma once

#include <functional>

// Work that can wait until the program's window is up: it runs on the main thread right after the
// main event loop first has nothing to do with a window on screen. Main thread only.
class FirstIdle {
public:
    using Task = std::function<void()>;

    // Runs `task` after the first wait of the main thread's event loop that comes after this call
    // and finds a top-level window exposed, or none made at all (a program without windows); at
    // the latest `limitMs` after this call, so a window that stays hidden delays it only that long.
    // At once when there is no event dispatcher to wait on.
    static void after(Task task, int limitMs = 3000);
};
