#pragma once

#include <QString>

class Preferences;
class QWidget;

// Where the user picks a playlist file to import or the file to export to: the same chooser for both,
// which lists and returns names that are not UTF-8 by their bytes. Both start in the folder of the
// last playlist file chosen, else the music folder, else home. Main thread.
class PlaylistFileChooser {
public:
    static inline const QString importTitle = QStringLiteral("Import Playlist");
    static inline const QString exportTitle = QStringLiteral("Export Playlist");
    static inline const QString lastFolderKey = QStringLiteral("lastPlaylistFolder");

    // The desktop portal's chooser first, else our own; empty when cancelled.
    static QString chooseImport(QWidget* host);
    // Our own chooser in its save form, the name field holding `proposedName`; empty when cancelled.
    static QString chooseExport(QWidget* host, const QString& proposedName);

    // The folder the choosers open in; `preferences` holds the last one.
    static QString startFolder(const Preferences& preferences);
    // Keeps the folder of a chosen file for the next choice.
    static void rememberChoice(Preferences& preferences, const QString& chosenPath);
};
