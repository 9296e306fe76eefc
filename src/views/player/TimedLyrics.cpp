/*
 * Turns lyrics text into sorted timed lines and finds the one that belongs to a position. parse()
 * cuts the text with splitLines() and passes each piece to parseLine(), where tagTime() and
 * digits() decide whether the bracketed start is a time. A piece that fails at any step is dropped
 * without stopping the rest. currentLineIndex() relies on the order parse() sets up.
 */
#include "views/player/TimedLyrics.h"

#include "shared/UnicodeText.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace TimedLyrics {
namespace {

bool endsLine(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A piece of ASCII digits as a number; nothing for an empty piece or any other character.
std::optional<double> digits(const QString& piece) {
    if (piece.isEmpty()) {
        return std::nullopt;
    }
    // A double grows to infinity on very long input where an integer would overflow; tagTime()
    // filters that out.
    double value = 0;
    for (QChar c : piece) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "03:07.25" gives 3 * 60 + 7 + 25 / 100 = 187.25. A tag such as "ar:Name" has no fraction part
// and yields nothing.
std::optional<double> tagTime(const QString& tag) {
    const QStringList parts = tag.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (parts.size() != 2) {
        return std::nullopt;
    }
    const QStringList secondParts = parts[1].split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (secondParts.size() != 2) {
        return std::nullopt;
    }
    const std::optional<double> minutes = digits(parts[0]);
    const std::optional<double> seconds = digits(secondParts[0]);
    const std::optional<double> fraction = digits(secondParts[1]);
    if (!minutes || !seconds || !fraction) {
        return std::nullopt;
    }
    const double time =
        *minutes * 60 + *seconds + *fraction / std::pow(10.0, static_cast<double>(secondParts[1].size()));
    // Hundreds of digits overflow to infinity; such a line is not a time.
    if (!std::isfinite(time) || time < 0) {
        return std::nullopt;
    }
    return time;
}

} // namespace

// Text after the last line end is always added, so an empty text gives one empty line. CR LF
// counts as two ends and leaves an empty piece between them, which parse() drops as untimed.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsLine(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

std::optional<TimedLine> parseLine(const QString& line) {
    if (!line.startsWith(QLatin1Char('['))) {
        return std::nullopt;
    }
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0) {
        return std::nullopt;
    }
    const std::optional<double> time = tagTime(line.mid(1, close - 1));
    if (!time) {
        return std::nullopt;
    }
    return TimedLine{*time, UnicodeText::trimBlanks(line.mid(close + 1))};
}

std::optional<QList<LyricsLine>> parse(const QString& text) {
    QList<LyricsLine> lines;
    for (const QString& line : splitLines(text)) {
        std::optional<TimedLine> timed = parseLine(line);
        // A time without words is dropped too, and doesn't count towards the three lines needed.
        if (timed && !timed->text.isEmpty()) {
            lines.append(LyricsLine{QUuid::createUuid(), timed->time, std::move(timed->text)});
        }
    }
    if (lines.size() < 3) {
        return std::nullopt;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LyricsLine& a, const LyricsLine& b) { return a.time < b.time; });
    return lines;
}

// Needs lines in ascending time. With times 5, 10, 10 and 20, position 10 gives index 2, the later
// of the equal pair. The negated comparison also turns away a NaN.
std::optional<int> currentLineIndex(const QList<LyricsLine>& lines, double time) {
    if (lines.isEmpty() || !(lines.first().time <= time)) {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].time > time) {
            return static_cast<int>(i - 1);
        }
    }
    return static_cast<int>(lines.size() - 1);
}

} // namespace TimedLyrics
