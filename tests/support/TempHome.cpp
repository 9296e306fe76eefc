#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <filesystem>

namespace {
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
}

TempHome::TempHome() {
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    for (const QString& sub : {dataHome(), configHome(), cacheHome(), workDir()}) {
        QDir().mkpath(sub);
    }
    setenv("HOME", qPrintable(path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(configHome()), 1);
    setenv("XDG_DATA_HOME", qPrintable(dataHome()), 1);
    setenv("XDG_CACHE_HOME", qPrintable(cacheHome()), 1);
}

TempHome::~TempHome() {
    // Removed by the bytes the file system holds: QTemporaryDir cannot name a file whose name is not
    // UTF-8 (the tests make such files), and left the whole folder behind.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(path()).toStdString(), ignored);
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}
