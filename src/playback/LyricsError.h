#pragma once

#include <QString>

// Why a lyrics lookup gave nothing, with the text the views show.
struct LyricsError {
    enum class Kind { NetworkError, InvalidQuery, InvalidURL, NoData, ParsingError, NoResults };
    Kind kind = Kind::NoResults;
    QString underlying; // the transport's own message, for NetworkError

    QString errorDescription() const {
        switch (kind) {
        case Kind::NetworkError: return QStringLiteral("Network error: ") + underlying;
        case Kind::InvalidQuery: return QStringLiteral("Invalid search query");
        case Kind::InvalidURL: return QStringLiteral("Invalid URL");
        case Kind::NoData: return QStringLiteral("No data received");
        case Kind::ParsingError: return QStringLiteral("Failed to parse response");
        case Kind::NoResults: return QStringLiteral("No lyrics found");
        }
        return {};
    }
};
