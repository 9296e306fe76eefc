#pragma once

#include "models/AudioMetadata.h"

#include <QList>
#include <QStringList>

#include <cstdint>

class DatabaseManager;
class EntityCacheProvider;

// Generated library contents for the database benchmarks: deterministic, with a realistic spread of
// artists (2,000), albums (about 10 tracks each), genres (40) and composers.
namespace BenchLibrary {

QList<AudioMetadata> generateTracks(int count, std::uint32_t seed = 1);
// The 32 words those titles are made of.
QStringList words();
// Stores the tracks the way the scan does: blocks of 500 in one transaction on the database queue,
// the full-text triggers dropped meanwhile and the index rebuilt at the end.
void importLikeScan(DatabaseManager& db, const QList<AudioMetadata>& tracks);
// A plain map cache like the scan's, for imports that resolve names from memory.
std::shared_ptr<EntityCacheProvider> makeEntityCache();
// A folder that must outlive every benchmark (a library kept open to the end of the process, whose
// queue cannot be stopped once the application object has gone) is removed once they have all run.
void removeWhenDone(const QString& folder);
// Runs benchmarks with a QCoreApplication in place (the database queue is a Qt thread).
int runBenchmarks(int argc, char** argv);
// Runs the benchmarks the arguments select, under whatever application the caller made.
int runSelectedBenchmarks(int argc, char** argv);

} // namespace BenchLibrary
