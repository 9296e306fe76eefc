#pragma once

// The built program on the private X server with a desktop session of its own (bus, accessibility
// bus, keyring on request), a profile in a sandbox and a null sink to play into: what the
// whole-program runs of this folder drive with the keyboard (xdotool) and read as a screen reader.
#include "database/DatabaseManager.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/PrivateDesktopSession.h"
#include "support/PrivateNullSink.h"
#include "support/PrivateXServer.h"
#include "support/ScreenReader.h"
#include "support/SinkRecorder.h"
#include "support/SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

struct RunningProgram {
    QTemporaryDir sandbox;
    PrivateNullSink sink;
    std::unique_ptr<PrivateDesktopSession> session;
    std::unique_ptr<ScreenReader> reader;
    BackgroundProgram program;

    static bool available(PrivateDesktopSession::Services services) {
        return PrivateXServer::current() && PrivateDesktopSession::available(services) &&
               ScreenReader::available(QStringLiteral(VELMORA_A11Y_TOOLS)) &&
               SinkRecorder::serverAvailable() &&
               !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() && havePlayerctl();
    }

    // The sandbox's folders and the session's services; false (with a failure) when one is missing.
    bool prepare(PrivateDesktopSession::Services services) {
        for (const char* sub : {"home", "config/Velmora", "data/Velmora", "cache", "music"}) {
            if (!QDir().mkpath(path(sub))) {
                return false;
            }
        }
        session =
            std::make_unique<PrivateDesktopSession>(sandbox.path(), PrivateXServer::current()->display());
        reader = std::make_unique<ScreenReader>(*session, QStringLiteral(VELMORA_A11Y_TOOLS));
        return sink.load() && session->start(services);
    }

    ~RunningProgram() {
        program.terminate(15000);
        session.reset();
    }

    QString path(const QString& relative) const { return sandbox.filePath(relative); }

    // A track in the music folder, `seconds` long, with every tag a table shows.
    void addTrack(const QString& album, const QString& artist, int number, const QString& title,
                  int seconds) {
        AudioFixtures::Spec spec;
        spec.frames = std::int64_t(seconds) * 44100;
        spec.frequency = 220.0 + 20.0 * number;
        spec.amplitude = 0.2;
        spec.tags = {{"TITLE", title},
                     {"ARTIST", artist},
                     {"ALBUM", album},
                     {"TRACKNUMBER", QString::number(number)},
                     {"DATE", "2021"}};
        QString error;
        const std::optional<QString> made = AudioFixtures::cached(spec, &error);
        ASSERT_TRUE(made) << error.toStdString();
        ASSERT_TRUE(QFile::copy(*made, path("music/" + album + " - " + QString::number(number) + ".flac")));
    }

    // `albums` albums "Album a" by "Artist a" of `tracks` tracks "Song t of a" each.
    void addAlbums(int albums, int tracks, int seconds) {
        for (int a = 1; a <= albums; ++a) {
            for (int t = 1; t <= tracks; ++t) {
                addTrack(QString("Album %1").arg(a), QString("Artist %1").arg(a), t,
                         QString("Song %1 of %2").arg(t).arg(a), seconds);
            }
        }
    }

    // The music folder as the library's one folder: the program scans it at start.
    void makeMusicTheLibrary() {
        DatabaseManager library(path("data/Velmora/Velmora.sqlite"));
        ASSERT_FALSE(library.openError());
        library.insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)", {path("music")});
    }

    bool launch(const QStringList& arguments = {}) {
        QProcessEnvironment env = session->environment();
        env.insert("PULSE_SINK", sink.name());
        return program.start(QStringLiteral(VELMORA_BINARY), arguments, env.toStringList());
    }

    // Waits for a top-level window titled `title` and gives it the keyboard, as a click would.
    bool focusWindow(const QString& title, int ms = 60000) {
        QString id;
        const bool found = Polling::until(
            [&] {
                id = session->run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"})
                         .output.section('\n', 0, 0);
                return !id.isEmpty() && id.front().isDigit();
            },
            ms, 100);
        return found && session->run("xdotool", {"windowfocus", "--sync", id}).exitCode == 0;
    }
    bool windowShows(const QString& title, int ms = 20000) {
        return Polling::until(
            [&] { return PrivateXServer::current()->windowNames().split('\n').contains(title); }, ms, 100);
    }
    void keys(const QStringList& names) {
        session->run("xdotool", QStringList{"key", "--delay", "150"} + names);
    }
    QString playerctl(const QStringList& arguments) {
        return session->run("playerctl", QStringList{"-p", "velmora"} + arguments, 10000).output;
    }
    bool playerctlBecomes(const QStringList& arguments, const QString& value, int ms = 20000) {
        return Polling::until([&] { return playerctl(arguments) == value; }, ms, 100);
    }
    QString screenshot(const QString& name) { return PrivateXServer::current()->screenshot(name); }
};
