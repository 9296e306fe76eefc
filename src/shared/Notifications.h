/*
 * Gives posters and observers one shared spelling for each notification, so a mistyped name fails
 * to compile instead of silently matching no observer. NotificationCenter compares these texts for
 * equality when it posts; the C++ identifiers play no part at run time.
 */
#pragma once

#include <QString>

// Names of the process-wide notifications; each text equals its identifier.
namespace Notifications {
// Being inline, each name is one object for the whole program, however many sources include the
// header. QStringLiteral keeps the text in static data, so copying a name into an observer entry
// or a notification allocates no text.
inline const QString trackDidChange = QStringLiteral("trackDidChange");
inline const QString playbackStateChanged = QStringLiteral("playbackStateChanged");
inline const QString playbackTimeChanged = QStringLiteral("playbackTimeChanged");
inline const QString volumeChanged = QStringLiteral("volumeChanged");
inline const QString trackFavoriteChanged = QStringLiteral("trackFavoriteChanged");
inline const QString queueDidChange = QStringLiteral("queueDidChange");
inline const QString repeatModeChanged = QStringLiteral("repeatModeChanged");
inline const QString shuffleModeChanged = QStringLiteral("shuffleModeChanged");
inline const QString libraryDidUpdate = QStringLiteral("libraryDidUpdate");
inline const QString libraryPathsChanged = QStringLiteral("libraryPathsChanged");
inline const QString playlistsChanged = QStringLiteral("playlistsChanged");
// Matching is on the whole text, so an observer of this name does not hear playlistsChanged, nor
// the other way round.
inline const QString playlistContentChanged = QStringLiteral("playlistContentChanged");
inline const QString artworkDidLoad = QStringLiteral("artworkDidLoad");
inline const QString lyricsDidLoad = QStringLiteral("lyricsDidLoad");
inline const QString trackMetadataChanged = QStringLiteral("trackMetadataChanged");
inline const QString navigateToArtist = QStringLiteral("navigateToArtist");
inline const QString navigateToAlbum = QStringLiteral("navigateToAlbum");
inline const QString artworkDidChange = QStringLiteral("artworkDidChange");
inline const QString radioStateChanged = QStringLiteral("radioStateChanged");
inline const QString remoteServerStateChanged = QStringLiteral("remoteServerStateChanged");
inline const QString effectChainChanged = QStringLiteral("effectChainChanged");
inline const QString scriptConsoleToggle = QStringLiteral("scriptConsoleToggle");
// The main window's queue-panel toggle; a literal of the shell rather than one of the names above.
inline const QString toggleQueue = QStringLiteral("ToggleQueue");
} // namespace Notifications
