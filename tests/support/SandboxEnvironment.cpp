/*
 * Copies the current environment and points the home and XDG variables into the sandbox; it only
 * names the folders and does not create them.
 */
#include "support/SandboxEnvironment.h"

QProcessEnvironment sandboxEnvironment(const QString& sandbox) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = env.value("XDG_RUNTIME_DIR");
    // Clients find the sound server's socket through XDG_RUNTIME_DIR, so its address is fixed from
    // the old value before that is replaced below.
    if (!env.contains("PULSE_SERVER") && !runtime.isEmpty()) {
        env.insert("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
    }
    env.insert("HOME", sandbox + "/home");
    env.insert("XDG_CONFIG_HOME", sandbox + "/config");
    env.insert("XDG_DATA_HOME", sandbox + "/data");
    env.insert("XDG_CACHE_HOME", sandbox + "/cache");
    env.insert("XDG_RUNTIME_DIR", sandbox + "/runtime");
    return env;
}
