#pragma once

#include "library/MediaScannerManager.h"

#include <QStringList>

#include <memory>

class TestLibrary;

// A scanner over the test library that scans nothing by itself, makes no backups and takes every
// folder for a local one, with `folders` as its library folders and their statuses read.
std::unique_ptr<MediaScannerManager> makeTestScanner(TestLibrary& library, const QStringList& folders);
