#pragma once

#include <QProcessEnvironment>
#include <QString>

// The environment for the built program started by a test: the folders "home", "config", "data",
// "cache" and "runtime" under `sandbox` as its home, XDG folders and runtime folder (so the real
// library and a real running program are never touched), with the test run's bus and sound server.
QProcessEnvironment sandboxEnvironment(const QString& sandbox);
