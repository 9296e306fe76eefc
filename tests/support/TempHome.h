#pragma once

#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <string>

// Points HOME and the XDG folders at a fresh temporary folder for its lifetime and restores them after.
// XDG_RUNTIME_DIR is left alone: it leads to the test run's D-Bus and PulseAudio.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString cacheHome() const { return path() + QStringLiteral("/cache"); }
    // A folder for a test's own files (music folders, fixtures).
    QString workDir() const { return path() + QStringLiteral("/work"); }

private:
    QTemporaryDir dir_;
    std::map<std::string, std::optional<std::string>> saved_;
};
