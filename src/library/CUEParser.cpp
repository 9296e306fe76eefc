/*
 * Turns the text of a CUE sheet into a CUESheet in one pass over its lines. parse trims each line
 * and hands it to handleLine, which files the value away in a ParseState shared by the handlers.
 * The first TRACK line with a number switches that state from sheet values to track values, for
 * good. An INDEX 01 line builds a track from what the state holds at that moment, so the order of
 * lines matters: a TITLE after a track's INDEX 01 no longer reaches it.
 */
#include "library/CUEParser.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Blanks and tabs, and the carriage return of CRLF files: left in place it would spoil the last
// value of every line (an INDEX time "00:00:00\r" reads as malformed).
QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

// A decimal integer as written: an optional sign, then digits only.
std::optional<std::int64_t> parseDecimal(const QString& text) {
    const qsizetype digitsFrom = (text.startsWith(u'+') || text.startsWith(u'-')) ? 1 : 0;
    // Empty text (0 == 0) and a lone sign (1 == 1) both stop here.
    if (text.size() == digitsFrom) {
        return std::nullopt;
    }
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        // Compared with the ASCII digits, because QChar::isDigit() would also accept digits of
        // other scripts.
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
    }
    // The text is all digits by now, so a failure here means a number too large for 64 bits.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The quoted value up to the next quote (or the line's end); nothing for an empty rest.
std::optional<QString> valueAfterKeyword(const QString& text, const QString& keyword, bool wholeRest) {
    const QString rest = trimBlanks(QStringView(text).mid(keyword.size()));
    if (rest.startsWith(u'"')) {
        // The search starts at 1 to pass over the opening quote. Text after the closing quote is
        // dropped: FILE "a b.wav" WAVE gives a b.wav. Without a closing quote the whole rest is
        // the value.
        const qsizetype close = rest.indexOf(u'"', 1);
        return close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
    }
    if (rest.isEmpty()) {
        return std::nullopt;
    }
    return wholeRest ? rest : rest.split(u' ', Qt::SkipEmptyParts).value(0);
}

// What has been read so far. The four accessors return the slot that a value belongs in: the
// track's once trackNumber is set, the sheet's before that. trackNumber is never cleared, so sheet
// values cannot change after the first numbered TRACK line.
struct ParseState {
    std::optional<QString> sheetFile;
    std::optional<QString> currentFile;
    std::optional<QString> sheetPerformer, sheetTitle, sheetDate, sheetGenre;
    std::optional<QString> trackPerformer, trackTitle, trackDate, trackGenre;
    std::optional<std::int64_t> trackNumber;
    std::vector<CUETrack> tracks;

    std::optional<QString>& performer() { return trackNumber ? trackPerformer : sheetPerformer; }
    std::optional<QString>& title() { return trackNumber ? trackTitle : sheetTitle; }
    std::optional<QString>& date() { return trackNumber ? trackDate : sheetDate; }
    std::optional<QString>& genre() { return trackNumber ? trackGenre : sheetGenre; }
};

void handleRem(ParseState& state, const QString& line) {
    const QString rest = trimBlanks(QStringView(line).mid(4));
    // Upper-cased for the comparison alone; the value is cut from rest and keeps its own case.
    const QString upper = rest.toUpper();
    if (upper.startsWith(QLatin1String("DATE "))) {
        state.date() = CUEParser::remValue(rest, QStringLiteral("DATE"));
    } else if (upper.startsWith(QLatin1String("GENRE "))) {
        state.genre() = CUEParser::remValue(rest, QStringLiteral("GENRE"));
    }
}

void handleTrack(ParseState& state, const QString& line) {
    const QStringList pieces = line.split(u' ', Qt::SkipEmptyParts);
    // The second word is the number: "TRACK 03 AUDIO" gives 3. Without a number the line changes
    // nothing and the values before it stay in force.
    const std::optional<std::int64_t> number = pieces.size() >= 2 ? parseDecimal(pieces[1]) : std::nullopt;
    if (!number) {
        return;
    }
    state.trackNumber = number;
    // Cleared so that a track without its own tags takes the sheet's values in handleIndex01, not
    // those of the track before.
    state.trackTitle.reset();
    state.trackPerformer.reset();
    state.trackDate.reset();
    state.trackGenre.reset();
}

void handleIndex01(ParseState& state, const QString& line) {
    const std::optional<QString> file = state.currentFile ? state.currentFile : state.sheetFile;
    // An INDEX 01 ahead of the first TRACK or FILE has nothing to belong to and is ignored.
    if (!state.trackNumber || !file) {
        return;
    }
    CUETrack track;
    track.trackNumber = *state.trackNumber;
    // The title falls back to the track's number, whereas performer, date and genre fall back to
    // the sheet's.
    track.title = state.trackTitle.value_or(QStringLiteral("Track %1").arg(*state.trackNumber));
    track.performer = state.trackPerformer ? state.trackPerformer : state.sheetPerformer;
    // Nine characters are the length of "INDEX 01 ". A malformed time places the track at 0.
    track.startTime = CUEParser::parseIndexTime(line.mid(9));
    track.audioFileName = *file;
    track.date = state.trackDate ? state.trackDate : state.sheetDate;
    track.genre = state.trackGenre ? state.trackGenre : state.sheetGenre;
    state.tracks.push_back(std::move(track));
}

// Keywords match in upper case only and include the blank after them. Other lines fall through
// without effect, INDEX 00 among them, so a pregap counts toward the end of the preceding track.
void handleLine(ParseState& state, const QString& line) {
    if (line.startsWith(QLatin1String("FILE "))) {
        state.currentFile = CUEParser::unquote(line, QStringLiteral("FILE"));
        // Set once: later FILE lines move currentFile but leave the sheet's own file alone.
        if (!state.sheetFile) {
            state.sheetFile = state.currentFile;
        }
    } else if (line.startsWith(QLatin1String("PERFORMER "))) {
        state.performer() = CUEParser::unquote(line, QStringLiteral("PERFORMER"));
    } else if (line.startsWith(QLatin1String("TITLE "))) {
        state.title() = CUEParser::unquote(line, QStringLiteral("TITLE"));
    } else if (line.startsWith(QLatin1String("REM "))) {
        handleRem(state, line);
    } else if (line.startsWith(QLatin1String("TRACK "))) {
        handleTrack(state, line);
    } else if (line.startsWith(QLatin1String("INDEX 01 "))) {
        handleIndex01(state, line);
    }
}

} // namespace

std::optional<QString> CUEParser::readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got before a failure, so the error is checked to keep half a sheet
    // from being parsed.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8, such as a lone 0xE9 for "é", send the whole text to Latin-1,
    // which has a character for each byte value and cannot fail.
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

std::optional<CUESheet> CUEParser::parseFile(const QString& path) {
    const std::optional<QString> text = readText(path);
    return text ? parse(*text) : std::nullopt;
}

std::optional<CUESheet> CUEParser::parse(const QString& text) {
    ParseState state;
    // Trimming also removes indentation, without which the keyword tests at the start of a line
    // would miss indented lines. Nothing has to be flushed after the loop, since tracks are added
    // at their INDEX 01.
    for (const QStringView rawLine : QStringView(text).split(u'\n')) {
        handleLine(state, trimBlanks(rawLine));
    }
    if (!state.sheetFile || state.tracks.empty()) {
        return std::nullopt;
    }
    CUESheet sheet;
    sheet.audioFileName = *state.sheetFile;
    sheet.performer = state.sheetPerformer;
    sheet.title = state.sheetTitle;
    sheet.date = state.sheetDate;
    sheet.genre = state.sheetGenre;
    sheet.tracks = std::move(state.tracks);
    return sheet;
}

double CUEParser::parseIndexTime(const QString& text) {
    const QStringList pieces = text.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 3) {
        return 0;
    }
    const std::optional<std::int64_t> minutes = parseDecimal(pieces[0]);
    const std::optional<std::int64_t> seconds = parseDecimal(pieces[1]);
    const std::optional<std::int64_t> frames = parseDecimal(pieces[2]);
    // A negative part is as malformed as a missing one: a track cannot start before its file does.
    if (!minutes || !seconds || !frames || *minutes < 0 || *seconds < 0 || *frames < 0) {
        return 0;
    }
    // "03:25:30" gives 180 + 25 + 30 / 75 = 205.4. Seconds and frames have no upper limit here:
    // "00:75:00" is 75.
    return double(*minutes) * 60.0 + double(*seconds) + double(*frames) / 75.0;
}

std::optional<QString> CUEParser::unquote(const QString& line, const QString& keyword) {
    // An unquoted name ends at its first blank, which drops a file type after it: FILE a.wav WAVE
    // gives a.wav.
    return valueAfterKeyword(line, keyword, false);
}

std::optional<QString> CUEParser::remValue(const QString& text, const QString& keyword) {
    // Unquoted text is kept whole: "GENRE Hard Rock" gives "Hard Rock".
    return valueAfterKeyword(text, keyword, true);
}
