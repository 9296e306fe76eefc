/*
 * Loads a null sink through pactl and points VELMORA_TEST_SINK at it until unload() restores the
 * earlier value.
 */
#include "support/PrivateNullSink.h"

#include "support/AudioFixtures.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic<int> serial{0};
}

// Process id and counter keep names apart between test programs and within one, as in
// velmora_4321_1, then velmora_4321_2.
PrivateNullSink::PrivateNullSink()
    : name_(QStringLiteral("velmora_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial)) {}

PrivateNullSink::~PrivateNullSink() {
    unload();
}

bool PrivateNullSink::load() {
    QString out;
    if (AudioFixtures::run(QStringLiteral("pactl"), {"load-module", "module-null-sink", "sink_name=" + name_},
                           &out, 10000) != 0) {
        return false;
    }
    // pactl prints the new module's index, which unload() needs; an empty module_ means nothing is
    // loaded.
    module_ = out.trimmed();
    previousSink_ = qgetenv("VELMORA_TEST_SINK");
    qputenv("VELMORA_TEST_SINK", name_.toUtf8());
    return true;
}

void PrivateNullSink::unload() {
    if (module_.isEmpty()) {
        return;
    }
    AudioFixtures::run(QStringLiteral("pactl"), {"unload-module", module_}, nullptr, 10000);
    module_.clear();
    qputenv("VELMORA_TEST_SINK", previousSink_);
}
