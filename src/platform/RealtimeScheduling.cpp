/*
 * Raises a thread's scheduling through RealtimeKit on the system bus, trying the strongest option
 * first: real-time priority, then a better nice level, then setpriority() without the bus. The
 * public overloads all end in the one that takes a connection, and its result names the step that
 * succeeded. Bus calls block the caller, and busAbsent is shared by the whole process.
 */
#include "platform/RealtimeScheduling.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {
const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString kInterface = QStringLiteral("org.freedesktop.RealtimeKit1");
// Audio threads, below the sound server's own (which RealtimeKit gives more).
constexpr int kRealtimePriority = 5;
constexpr int kNiceLevel = -11;
// Applies to each call separately: raiseThread() makes up to five in a row, so a service that
// never answers can hold the caller for about 5 seconds.
constexpr int kCallTimeoutMs = 1000;

// No answer from the bus once means none later: playback does not wait on it again.
std::atomic<bool> busAbsent{false};

// Any failure gives an invalid QVariant, which the callers detect through the ok flag of toInt()
// or toLongLong().
QVariant property(const QDBusConnection& bus, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kInterface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The variants' C++ types decide the D-Bus signature, so callers must pass exactly the integer
// types the method expects.
bool ask(const QDBusConnection& bus, const QString& method, const QVariant& thread, const QVariant& level) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << thread << level;
    return bus.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// RealtimeKit refuses processes that could hog the CPU for ever: a CPU-time limit for real-time
// threads must be set first, no higher than its own maximum.
void limitRealtimeTime(const QDBusConnection& bus) {
    bool ok = false;
    const qlonglong maximum = property(bus, QStringLiteral("RTTimeUSecMax")).toLongLong(&ok);
    rlimit limit{};
    if (!ok || maximum <= 0 || getrlimit(RLIMIT_RTTIME, &limit) != 0) {
        return;
    }
    const auto wanted = static_cast<rlim_t>(maximum);
    // With a maximum of 200000, unlimited soft and hard limits both become 200000, while a soft
    // limit of 100000 stays. An unprivileged process cannot raise the hard limit again.
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted) {
        limit.rlim_max = wanted;
    }
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
    (void)setrlimit(RLIMIT_RTTIME, &limit);
}
} // namespace

pid_t RealtimeScheduling::currentThreadId() {
    // The kernel's thread id, which RealtimeKit and setpriority() need; a pthread_t would not do.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

RealtimeScheduling::Outcome RealtimeScheduling::raiseCurrentThread() {
    return raiseThread(currentThreadId());
}

RealtimeScheduling::Outcome RealtimeScheduling::raiseThread(pid_t tid) {
    if (busAbsent.load()) {
        // An unnamed connection is never connected, so this goes straight to the setpriority()
        // step.
        return raiseThread(tid, QDBusConnection(QString()));
    }
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        busAbsent.store(true);
    }
    return raiseThread(tid, bus);
}

RealtimeScheduling::Outcome RealtimeScheduling::raiseThread(pid_t tid, const QDBusConnection& bus) {
    const auto thread = QVariant::fromValue(static_cast<qulonglong>(tid));
    if (bus.isConnected()) {
        limitRealtimeTime(bus);
        bool ok = false;
        const int maximum = property(bus, QStringLiteral("MaxRealtimePriority")).toInt(&ok);
        // A maximum of 20 leaves 5, a maximum of 3 gives 3, and zero or less skips the request. An
        // unreadable property falls back to the constant.
        const int priority = ok ? std::min(kRealtimePriority, maximum) : kRealtimePriority;
        if (priority > 0 && ask(bus, QStringLiteral("MakeThreadRealtime"), thread,
                                QVariant::fromValue(static_cast<uint>(priority)))) {
            return Outcome::Realtime;
        }
        const int minimum = property(bus, QStringLiteral("MinNiceLevel")).toInt(&ok);
        // Lower nice values are stronger, so the limit is applied with max: a minimum of -15
        // leaves -11, and -5 gives -5.
        const int nice = ok ? std::max(kNiceLevel, minimum) : kNiceLevel;
        if (ask(bus, QStringLiteral("MakeThreadHighPriority"), thread, QVariant::fromValue(nice))) {
            return Outcome::RaisedNice;
        }
    }
    // Allowed where the user may raise priorities (RLIMIT_NICE, or a privileged user).
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNiceLevel) == 0) {
        return Outcome::RaisedNice;
    }
    return Outcome::Unchanged;
}
