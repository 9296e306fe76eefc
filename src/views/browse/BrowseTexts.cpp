/*
 * Builds the counted texts with a plain "s" for the plural, so nouns with an irregular plural do
 * not fit; queueConfirmation() puts its ending after the text from count().
 */
#include "views/browse/BrowseTexts.h"

namespace BrowseTexts {

QString count(std::int64_t count, const QString& noun) {
    QString text = QString::number(count) + QLatin1Char(' ') + noun;
    if (count != 1) {
        text += QLatin1Char('s');
    }
    return text;
}

QString queueConfirmation(std::int64_t trackCount, QueuePlacement placement) {
    return count(trackCount, QStringLiteral("track")) +
           (placement == QueuePlacement::end ? QStringLiteral(" added to queue") : QStringLiteral(" will play next"));
}

} // namespace BrowseTexts
