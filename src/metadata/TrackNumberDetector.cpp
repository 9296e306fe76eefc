/*
 * Takes a track number from the start of each file name and sums up how many tracks had one.
 * detect() strips folder and extension with fileNameOf(), tries the patterns in
 * trackNumberFromFileName(), and turns the count into a status text and a marker. The marker
 * stands in the number field in place of a typed number.
 */
#include "metadata/TrackNumberDetector.h"

#include "shared/Formatting.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// Unicode properties, so a no-break space or an ideographic space separates as a plain one does; the
// digits themselves must then be ASCII, since \d also takes other scripts' digits.
const std::array<QRegularExpression, 2>& patterns() {
    // The first pattern takes "01 - Intro"; the second also allows an opening bracket or leading
    // space, as in "(03) Song". Both need a separator after at most three digits, so "1999 - Song"
    // gives no number instead of 199.
    static const std::array<QRegularExpression, 2> compiled = {
        QRegularExpression(QStringLiteral("^(\\d{1,3})\\s*[-._)\\s]"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral("^\\(?\\s*(\\d{1,3})\\s*\\)?\\s*[-._\\s]"),
                           QRegularExpression::UseUnicodePropertiesOption)};
    return compiled;
}

bool asciiDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

int TrackNumberDetector::trackNumberFromFileName(const QString& name) {
    for (const QRegularExpression& pattern : patterns()) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch() && asciiDigits(match.capturedView(1))) {
            // Three digits at most, so the conversion cannot overflow.
            return match.capturedView(1).toInt();
        }
    }
    return 0;
}

QString TrackNumberDetector::fileNameOf(const QString& filePath) {
    // Without a slash lastIndexOf gives -1, and mid(0) keeps the whole string.
    const QString last = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.left(dot);
}

TrackNumberDetector::Detection TrackNumberDetector::detect(const QList<Track>& tracks) {
    Detection detection;
    int found = 0;
    for (const Track& track : tracks) {
        const int number = trackNumberFromFileName(fileNameOf(track.filePath));
        // A name starting with "00" reads as 0 and counts as having no number.
        if (number >= 1) {
            detection.numbers.insert(track.id, number);
            ++found;
        }
    }
    const int total = static_cast<int>(tracks.size());
    // Tested before the comparison with the total, so an empty list is not reported as complete.
    if (found == 0) {
        detection.numbers.clear();
        detection.status =
            QStringLiteral("Could not detect track numbers from filenames. Set them manually.");
    } else if (found == total) {
        detection.status = QStringLiteral(
            "Track numbers detected from filenames. They will be applied individually on save.");
        detection.marker = autoMarker();
        detection.complete = true;
    } else {
        detection.status =
            cfmt("Could only detect %d/%d track numbers. Set missing ones manually.", found, total);
        detection.marker = partialMarker();
    }
    return detection;
}
