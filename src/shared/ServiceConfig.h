#pragma once

#include <QString>

// Deployment settings of the web services, from $XDG_CONFIG_HOME/Velmora/services.conf
// ("key = value" lines, "#" comments). Base URLs default to the services' public addresses;
// API keys have no built-in value. Read on every call, so an edited file takes effect at once.
namespace ServiceConfig {

QString value(const QString& key, const QString& fallback = {});
QString lrclibBaseUrl();

} // namespace ServiceConfig
