#pragma once

#include <QString>

// Deployment settings of the web services, from $XDG_CONFIG_HOME/Velmora/services.conf
// ("key = value" lines, "#" comments). Base URLs default to the services' public addresses;
// API keys have no built-in value. Read on every call, so an edited file takes effect at once.
namespace ServiceConfig {

QString value(const QString& key, const QString& fallback = {});
// Where the file lives, and the same with the home folder written as "~" for messages.
QString filePath();
QString shownFilePath();
QString lrclibBaseUrl();

// The artwork services. The MusicBrainz root ends in "/ws/2"; the contact goes into its User-Agent.
QString musicBrainzBaseUrl();
QString musicBrainzContact();
QString coverArtArchiveBaseUrl();
QString fanartBaseUrl();
QString fanartKey();
QString theAudioDbBaseUrl();
QString theAudioDbKey();
QString itunesBaseUrl();

} // namespace ServiceConfig
