/*
 * Sets up an isolated effect chain whose preferences and chain file sit in a temporary folder, so
 * tests share no stored state. A test may first write the chain file, then calls make() to build
 * the chain manager, then attach() for each engine. That order matters, because attach() uses the
 * manager through a pointer that is null until make() has run. The results are read back as slot
 * labels, as node names walked from the mixer, as file bytes and as a count of change
 * notifications.
 */
#pragma once

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "effects/DelayManager.h"
#include "effects/EQManager.h"
#include "effects/EffectChainManager.h"
#include "effects/PitchSpeedManager.h"
#include "effects/ReverbManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "support/GeneratedSignalNode.h"
#include "support/Polling.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// A chain manager with its own folder, preferences and effect managers, and engines fed by a
// generated signal, attached as the player attaches them.
struct EffectChainTestRig {
    static constexpr double kRate = 44100;

    // Declared first because the preferences path is taken from it, and destroyed last, so the
    // folder outlives everything built on it.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs = std::make_unique<Preferences>(dir.filePath("prefs.json"), 0.05);
    std::unique_ptr<EQManager> eq = std::make_unique<EQManager>(*prefs);
    std::unique_ptr<ReverbManager> reverb = std::make_unique<ReverbManager>(*prefs);
    std::unique_ptr<DelayManager> delay = std::make_unique<DelayManager>(*prefs);
    std::unique_ptr<PitchSpeedManager> pitch = std::make_unique<PitchSpeedManager>(*prefs);
    // Comes after the four managers it is given references to, so it is destroyed before them.
    std::unique_ptr<EffectChainManager> chain;
    QObject observerOwner;
    int saves = 0;

    EffectChainTestRig() {
        NotificationCenter::defaultCenter().addObserver(&observerOwner, Notifications::effectChainChanged,
                                                        [this](const Notification&) { ++saves; });
    }
    // Runs before any member is destroyed, so a notification posted while the chain is torn down
    // no longer reaches the lambda that holds this rig.
    ~EffectChainTestRig() { NotificationCenter::defaultCenter().removeObservers(&observerOwner); }

    QString chainFile() const { return dir.filePath("EffectChains/Default.json"); }
    // Creates the folder first, since QFile::open does not make missing directories. Existing
    // content is replaced.
    void writeChainFile(const QByteArray& json) {
        QDir().mkpath(dir.filePath("EffectChains"));
        QFile file(chainFile());
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }
    // A missing file and an empty one both give an empty array.
    QByteArray chainFileBytes() const {
        QFile file(chainFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A second call builds the new manager before the old one is destroyed, and references from
    // the earlier call then dangle.
    EffectChainManager& make() {
        chain = std::make_unique<EffectChainManager>(EffectChainManager::Dependencies{
            BuiltInEffects{*eq, *reverb, *delay, *pitch}, EffectChainConfig(dir.path())});
        return *chain;
    }

    struct Engine {
        std::shared_ptr<AudioEngine> engine = AudioEngine::create();
        std::shared_ptr<GeneratedSignalNode> source;
        AudioFormat format;
    };

    // Source -> mixer, then what the player does for a new engine: the gate, the disconnect, the
    // registration and the attach.
    Engine attach(GeneratedSignalNode::Signal signal, AudioFormat format = AudioFormat::float32(kRate, 2)) {
        Engine e{AudioEngine::create(), std::make_shared<GeneratedSignalNode>(std::move(signal)), format};
        e.engine->attach(e.source);
        e.engine->connect(*e.source, e.engine->mainMixerNode(), format);
        e.engine->start();
        // With a format the gate refuses, the source stays connected straight to the mixer and the
        // engine is never registered with the chain.
        if (!EffectChainWiring::passesFormatGate(format)) {
            return e;
        }
        e.engine->disconnectNodeInput(e.engine->mainMixerNode());
        chain->registerEngine(e.engine);
        // The asynchronous path may still be at work when this function returns, so tests wait for
        // the wiring with spinUntil().
        if (chain->hasPluginSlot()) {
            chain->attachEffectsAsync(e.engine, e.source, format);
        } else {
            chain->attachEffects(*e.engine, e.source, format);
        }
        return e;
    }

    // "eq/on", "reverb/off", "-" for an empty position...
    static QStringList typesOf(const EffectChainManager::Slots& positions) {
        QStringList out;
        for (const auto& slot : positions) {
            out << (slot ? EffectSlotTypes::rawValue(slot->slotType()) + (slot->isBypassed() ? "/off" : "/on")
                         : QStringLiteral("-"));
        }
        return out;
    }

    // Node names from the source's successor to the mixer, in signal order.
    static QStringList walk(const AudioEngine& engine) {
        // Follows input 0 backwards from the mixer and prepends each name, which yields signal
        // order. The node named "signal" ends the walk and is not listed.
        QStringList names;
        std::optional<AudioConnectionPoint> point = engine.inputConnectionPoint(engine.mainMixerNode(), 0);
        while (point && point->node && point->node->name() != QLatin1String("signal")) {
            names.prepend(point->node->name());
            point = engine.inputConnectionPoint(*point->node, 0);
            // Stops at the seventeenth name, so a loop in the graph cannot hang the test.
            if (names.size() > 16) {
                break;
            }
        }
        if (!point || !point->node) {
            names << QStringLiteral("(no source)");
        }
        return names;
    }

    static void spin(int ms) { Polling::runFor(ms); }
    template <class Condition> static bool spinUntil(Condition done, int ms = 10000) {
        return Polling::until(done, ms);
    }
};
