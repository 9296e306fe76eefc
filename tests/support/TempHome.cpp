#include "support/TempHome.h"

#include <QDir>

#include <cstdlib>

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
    for (const auto& [name, value] : saved_) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
}
