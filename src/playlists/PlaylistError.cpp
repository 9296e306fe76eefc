/*
 * Turns an error code into the sentence shown to the user; unknown, like a value outside the enum,
 * leaves the switch and gets the general text at the end, so the result is never empty.
 */
#include "playlists/PlaylistError.h"

QString playlistErrorDescription(PlaylistError error) {
    switch (error) {
    case PlaylistError::notFound:
        return QStringLiteral("Playlist not found");
    case PlaylistError::invalidName:
        return QStringLiteral("Playlist name is invalid or empty");
    case PlaylistError::duplicateName:
        return QStringLiteral("A playlist with this name already exists");
    case PlaylistError::creationFailed:
        return QStringLiteral("Failed to create playlist");
    case PlaylistError::trackNotFound:
        return QStringLiteral("Track not found");
    case PlaylistError::unknown:
        break;
    }
    return QStringLiteral("An unknown error occurred");
}
