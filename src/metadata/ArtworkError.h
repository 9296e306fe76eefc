/*
 * Turns a failure kind into a fixed English sentence; only the network kind adds the message
 * carried beside it.
 */
#pragma once

#include <QString>

// Why an artwork request gave no picture, with the text a user may see.
struct ArtworkError {
    enum class Kind { NetworkError, InvalidQuery, InvalidURL, NoData, ParsingError, NoResults, NoMetadata, ProcessingError };
    // A default-made error therefore reads "No artwork found".
    Kind kind = Kind::NoResults;
    QString underlying; // the transport's message, for NetworkError

    QString errorDescription() const {
        // There is no default case, so a compiler that checks switches can point out a new kind
        // without a text.
        switch (kind) {
        case Kind::NetworkError: return QStringLiteral("Network error: ") + underlying;
        case Kind::InvalidQuery: return QStringLiteral("Invalid search query");
        case Kind::InvalidURL: return QStringLiteral("Invalid URL");
        case Kind::NoData: return QStringLiteral("No data received");
        case Kind::ParsingError: return QStringLiteral("Failed to parse response");
        case Kind::NoResults: return QStringLiteral("No artwork found");
        case Kind::NoMetadata: return QStringLiteral("No metadata found in file");
        case Kind::ProcessingError: return QStringLiteral("Failed to process image");
        }
        // Reached only if kind holds a value outside the enumeration.
        return {};
    }
};
