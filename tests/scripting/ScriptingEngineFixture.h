#pragma once

#include "platform/js/ScriptContext.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "scripting/ScriptConsoleManager.h"
#include "scripting/ScriptingEngine.h"
#include "support/PlayerManagerFixture.h"
#include "support/Polling.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>

#include <chrono>

// The scripting engine over a real player (offline output), a real library file and a real chain,
// with a Scripts folder of its own that each test writes its scripts into.
class ScriptingEngineFixture : public player_fixture::PlayerManagerFixture {
protected:
    void TearDown() override {
        engine.reset();
        EXPECT_EQ(ScriptContext::threadMismatches(), 0) << "a context was made or destroyed off its thread";
        PlayerManagerFixture::TearDown();
    }

    QString scriptsFolder() const { return dir.filePath("Scripts"); }

    QString writeScript(const QString& fileName, const QByteArray& text) {
        QDir().mkpath(scriptsFolder());
        const QString path = scriptsFolder() + "/" + fileName;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    // Makes the engine as the start-up does (without the folder watch) and waits for the load.
    ScriptingEngine& start(std::chrono::milliseconds timeLimit = ScriptingEngine::defaultTimeLimit,
                           std::size_t memoryLimit = ScriptingEngine::defaultMemoryLimit) {
        engine = std::make_unique<ScriptingEngine>(ScriptingEngine::Dependencies{
            player(), library.db(), playlists, effects, console, scriptsFolder(), timeLimit, memoryLimit});
        engine->createScriptsFolder();
        engine->loadScripts();
        engine->observePlayerNotifications();
        drain();
        return *engine;
    }

    // Everything queued for the scripting thread has run, and what it posted back has arrived.
    void drain() {
        for (int i = 0; i < 3; ++i) {
            Polling::runFor(5);
            engine->scriptQueue().sync([] {});
        }
        Polling::runFor(20);
    }

    void post(const QString& notification) {
        NotificationCenter::defaultCenter().post(notification);
        drain();
    }

    // "name|level|message" of every console line, oldest first.
    QStringList lines() const {
        QStringList out;
        for (const ConsoleEntry& entry : console.entries()) {
            out << entry.scriptName + "|" + ConsoleEntry::rawValue(entry.level) + "|" + entry.message;
        }
        return out;
    }

    const ScriptMetadata* script(const QString& name) const {
        for (const ScriptMetadata& s : engine->scripts()) {
            if (s.name == name)
                return &s;
        }
        return nullptr;
    }

    QStringList names() const {
        QStringList out;
        for (const ScriptMetadata& s : engine->scripts())
            out << s.name;
        return out;
    }

    UndoRedoManager undo;
    PlaylistManager playlists{library.db(), undo};
    ScriptConsoleManager console;
    std::unique_ptr<ScriptingEngine> engine;
};
