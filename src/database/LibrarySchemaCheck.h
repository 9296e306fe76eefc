#pragma once

#include "shared/Result.h"

#include <QString>

#include <cstdint>
#include <optional>

// Whether a file on disk is a library this program can open as it stands, read without changing it:
// for files that are about to take the live library's place (a restore), which must never leave the
// program on a file its schema steps cannot bring up to date.
class LibrarySchemaCheck {
public:
    enum class Verdict { usable, missing, damaged, notALibrary, newerVersion };

    // The schema version the file holds, counted as the opening does (a file without the version table
    // but with the lyrics column is current, without it 0); none when it cannot be read as a library.
    static std::optional<std::int64_t> storedVersion(const QString& path);
    // The full check: the version not newer than ours, every table and column of our schema that the
    // opening cannot add present, and SQLite's quick check passed.
    static Verdict check(const QString& path);
    // The check as a status whose error completes a sentence naming the file ("is not a Velmora
    // library").
    static Status checkStatus(const QString& path);
    static QString describe(Verdict verdict);
};
