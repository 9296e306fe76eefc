#pragma once

#include <QDBusConnection>

#include <sys/types.h>

// Raises an audio thread's scheduling the way the sound server's own clients do: real-time
// through RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus), else a raised nice
// level through RealtimeKit or directly. Quiet: a machine without RealtimeKit just plays as before.
class RealtimeScheduling {
public:
    enum class Outcome { Realtime, RaisedNice, Unchanged };

    // The calling thread.
    static Outcome raiseCurrentThread();
    // Thread `tid` of this process, asking RealtimeKit on `bus`.
    static Outcome raiseThread(pid_t tid);
    static Outcome raiseThread(pid_t tid, const QDBusConnection& bus);

    static pid_t currentThreadId();
};
