#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One sung line of timed lyrics; a fresh id is made at every parse.
struct LyricsLine {
    QUuid id;
    double time = 0; // seconds from the start of the track
    QString text;    // trimmed, never empty
};

// The "[mm:ss.xx] words" lyrics format, read the same way by every lyrics view.
namespace TimedLyrics {

struct TimedLine {
    double time = 0;
    QString text;
};

// The lines of a text, cut at every line-ending character (LF, CR, VT, FF, NEL, LS, PS).
QStringList splitLines(const QString& text);
// One line's time and text, or nothing for an untimed line. Minutes, seconds and fraction are ASCII
// digits; the fraction counts as its digits over 10 to the number of digits ("[01:02.5]" is 62.5 s).
std::optional<TimedLine> parseLine(const QString& line);
// The timed lines in time order (stable), or nothing when the text has fewer than three.
std::optional<QList<LyricsLine>> parse(const QString& text);
// The index of the line being sung at `time`: the last line whose time is at or before it; nothing
// before the first line or without lines.
std::optional<int> currentLineIndex(const QList<LyricsLine>& lines, double time);

} // namespace TimedLyrics
