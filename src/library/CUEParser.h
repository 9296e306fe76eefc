#pragma once

#include "library/CUESheet.h"

#include <QString>

#include <optional>

// Reads CUE sheets. Without state: every operation stands alone.
class CUEParser {
public:
    // The text of the file in UTF-8 (a byte-order mark dropped), else in ISO Latin-1.
    static std::optional<QString> readText(const QString& path);
    static std::optional<CUESheet> parseFile(const QString& path);
    // Nothing when no FILE line gives a value or no track has an INDEX 01.
    static std::optional<CUESheet> parse(const QString& text);
    // "mm:ss:ff" (75 frames a second, minutes unbounded) in seconds; 0 when malformed.
    static double parseIndexTime(const QString& text);
    // The value after `keyword` on a FILE, PERFORMER or TITLE line: quoted, or its first word.
    static std::optional<QString> unquote(const QString& line, const QString& keyword);
    // The value after `keyword` in the text after "REM ": quoted, or the whole rest.
    static std::optional<QString> remValue(const QString& text, const QString& keyword);
};
