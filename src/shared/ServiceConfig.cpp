/*
 * Answers each setting by scanning a plain text file from the top. The named getters hand value()
 * their key and, for base URLs, a default address; value() opens the file that filePath() names
 * and stops at the first matching line. Nothing is cached, so the calls share no state.
 */
#include "shared/ServiceConfig.h"

#include "shared/Paths.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace ServiceConfig {

QString filePath() {
    return Paths::configDirectory() + QStringLiteral("/services.conf");
}

QString shownFilePath() {
    const QString path = filePath();
    const QString home = QDir::homePath();
    // The added slash keeps a sibling folder from matching: with home /home/a, /home/ab/x stays
    // whole. The size test leaves a home of "/" unshortened.
    if (home.size() > 1 && path.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + path.mid(home.size());
    }
    return path;
}

QString value(const QString& key, const QString& fallback) {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return fallback;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Only the first "=" splits, so "k = a=b" gives "a=b"; a line starting with "=" is
        // skipped. A key with nothing after it returns an empty text, not the fallback.
        if (eq > 0 && line.left(eq).trimmed() == key) {
            return line.mid(eq + 1).trimmed();
        }
    }
    return fallback;
}

QString lrclibBaseUrl() { return value(QStringLiteral("lrclib.baseUrl"), QStringLiteral("https://lrclib.net")); }

QString musicBrainzBaseUrl() {
    return value(QStringLiteral("musicbrainz.baseUrl"), QStringLiteral("https://musicbrainz.org/ws/2"));
}
QString musicBrainzContact() { return value(QStringLiteral("musicbrainz.contact")); }
QString coverArtArchiveBaseUrl() {
    return value(QStringLiteral("coverartarchive.baseUrl"), QStringLiteral("https://coverartarchive.org"));
}
QString fanartBaseUrl() { return value(QStringLiteral("fanart.baseUrl"), QStringLiteral("https://webservice.fanart.tv")); }
QString fanartKey() { return value(QStringLiteral("fanart.key")); }
QString theAudioDbBaseUrl() {
    return value(QStringLiteral("theaudiodb.baseUrl"), QStringLiteral("https://www.theaudiodb.com"));
}
QString theAudioDbKey() { return value(QStringLiteral("theaudiodb.key")); }
QString itunesBaseUrl() { return value(QStringLiteral("itunes.baseUrl"), QStringLiteral("https://itunes.apple.com")); }

} // namespace ServiceConfig
