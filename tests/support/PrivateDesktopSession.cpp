/*
 * Builds a session bus inside a sandbox folder and, on request, starts a keyring daemon and the
 * accessibility bus launcher on it. The bus address is fixed at construction, and environment()
 * hands it to the daemons and to the clients that run() starts. start() brings the bus up first,
 * because each later service counts as ready only once its name has an owner there. A failed
 * start() leaves what it had already started to stop(), which the destructor also calls.
 */
#include "support/PrivateDesktopSession.h"

#include "support/Polling.h"
#include "support/SandboxEnvironment.h"
#include "support/SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// A full path, because libexec folders are not normally on PATH; available() therefore tests for
// the file itself.
const QString kAccessibilityBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");

// A session bus without service folders: nothing is started on demand, so no service outlives
// the test unseen (a keyring or reader daemon the bus had spawned itself).
QByteArray busConfiguration(const QString& address) {
    // The policy lets each client own names, send anywhere and eavesdrop, so services can claim
    // their names and a monitor can see traffic meant for others.
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>") +
           address.toUtf8() +
           QByteArrayLiteral("</listen>\n  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                             "  </policy>\n</busconfig>\n");
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

PrivateDesktopSession::PrivateDesktopSession(QString sandbox, QString display)
    : sandbox_(std::move(sandbox)), display_(std::move(display)) {
    QDir().mkpath(sandbox_ + QStringLiteral("/runtime"));
    // Only the owner may enter, as is required of an XDG runtime folder; the bus socket, its
    // configuration and the keyring's password file lie in it.
    QFile::setPermissions(sandbox_ + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    busAddress_ = QStringLiteral("unix:path=") + sandbox_ + QStringLiteral("/runtime/session-bus");
}

PrivateDesktopSession::~PrivateDesktopSession() {
    stop();
}

bool PrivateDesktopSession::available(Services services) {
    auto have = [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); };
    return have(QStringLiteral("dbus-daemon")) && have(QStringLiteral("dbus-send")) &&
           (!services.accessibility || QFile::exists(kAccessibilityBusLauncher)) &&
           (!services.keyring || have(QStringLiteral("gnome-keyring-daemon")));
}

QProcessEnvironment PrivateDesktopSession::environment() const {
    QProcessEnvironment env = sandboxEnvironment(sandbox_);
    // These entries come after the sandbox's own, so they win over whatever it set for the same
    // names.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Without these two removals a program could still reach the Wayland display or keyring daemon
    // of the desktop the test was launched from.
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    // libxkbcommon-x11 hands strndup a length past its unterminated buffer; the copy stops at the
    // length, but the sanitizer's check of the whole length reports it.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // The option goes last because the sanitizer lets a later setting override an earlier one:
    // "detect_leaks=0" becomes "detect_leaks=0:intercept_strndup=0".
    env.insert(QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                                                   QStringLiteral("intercept_strndup=0"));
    return env;
}

ClientRun PrivateDesktopSession::run(const QString& program, const QStringList& arguments,
                                     int timeoutMs) const {
    return runBusClient(program, arguments, timeoutMs, environment());
}

bool PrivateDesktopSession::hasOwner(const QString& name) const {
    const ClientRun answer =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--session"), QStringLiteral("--print-reply"),
             QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name},
            5000);
    // A bus that does not answer yet makes dbus-send fail, which reads as "no owner"; startBus()
    // relies on this to poll while the daemon comes up.
    return answer.exitCode == 0 && answer.output.contains(QStringLiteral("boolean true"));
}

bool PrivateDesktopSession::start(Services services) {
    if (!startBus()) {
        return false;
    }
    if (services.keyring) {
        // Unlocked with a password read from a file: the keyring is the sandbox's own, made now.
        const QString password = sandbox_ + QStringLiteral("/runtime/keyring-password");
        keyring_ = std::make_unique<BackgroundProgram>();
        // The argument after the script becomes the shell's $0, so the path needs no quoting
        // inside the script. exec replaces the shell with the daemon, so terminate() and
        // isRunning() concern the daemon and not a shell around it.
        if (!writeFile(password, "pw") ||
            !startService(*keyring_, QStringLiteral("sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral("exec gnome-keyring-daemon --foreground --unlock "
                                          "--components=secrets < \"$0\""),
                           password},
                          QStringLiteral("org.freedesktop.secrets"))) {
            return false;
        }
    }
    if (services.accessibility) {
        accessibilityBus_ = std::make_unique<BackgroundProgram>();
        if (!startService(*accessibilityBus_, kAccessibilityBusLauncher,
                          {QStringLiteral("--launch-immediately")}, QStringLiteral("org.a11y.Bus"))) {
            return false;
        }
    }
    return true;
}

bool PrivateDesktopSession::startBus() {
    const QString config = sandbox_ + QStringLiteral("/runtime/session-bus.conf");
    if (!writeFile(config, busConfiguration(busAddress_))) {
        return false;
    }
    bus_ = std::make_unique<BackgroundProgram>();
    if (!bus_->start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config},
                     environment().toStringList())) {
        return false;
    }
    // The bus itself owns this name, so a "true" shows that the daemon accepts connections and
    // answers calls, not merely that its process exists.
    return Polling::until([this] { return hasOwner(QStringLiteral("org.freedesktop.DBus")); }, 10000, 50);
}

bool PrivateDesktopSession::startService(BackgroundProgram& service, const QString& program,
                                         const QStringList& arguments, const QString& busName) {
    if (!service.start(program, arguments, environment().toStringList())) {
        return false;
    }
    // A service that dies ends the wait at once instead of using up the 15 seconds; the second
    // isRunning() then turns that early end into a failure.
    return Polling::until([&] { return !service.isRunning() ? true : hasOwner(busName); }, 15000, 50) &&
           service.isRunning();
}

void PrivateDesktopSession::stop() {
    // The launcher ends its own bus daemon on SIGTERM; the reader registry leaves with the session bus.
    if (accessibilityBus_) {
        // The session bus must go last, since the other services are connected to it and would
        // lose it while still shutting down.
        accessibilityBus_->terminate(5000);
    }
    if (keyring_) {
        keyring_->terminate(5000);
    }
    if (bus_) {
        bus_->terminate(5000);
    }
    // With the pointers cleared a second stop() does nothing, so the destructor may follow an
    // explicit call.
    accessibilityBus_.reset();
    keyring_.reset();
    bus_.reset();
}
