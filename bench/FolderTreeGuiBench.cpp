// The folder browser's tree over 100,000 files in 10,000 folders: built from a parent -> children map,
// from the library database (the page's whole background step), and by the walk that scans the whole
// folder set once per node, for comparison.
#include "database/DatabaseManager.h"
#include "support/BenchLibrary.h"
#include "views/library/FolderTreeBuilder.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// /music/Artist NNN/Album N/Track NN.flac: 1,000 artists of 10 albums of 10 tracks.
QStringList generatedFiles(int folders) {
    QStringList files;
    files.reserve(folders * 10);
    for (int folder = 0; folder < folders; ++folder) {
        const QString dir = QStringLiteral("/music/Artist %1/Album %2").arg(folder / 10).arg(folder % 10);
        for (int track = 1; track <= 10; ++track) {
            files << dir + QStringLiteral("/Track %1.flac").arg(track, 2, 10, QLatin1Char('0'));
        }
    }
    return files;
}

// Each node's children found by testing every folder of the set.
FolderNode walkNode(const QString& path, const QSet<QString>& folders) {
    FolderNode node;
    node.id = QUuid::createUuid();
    node.name = FolderTreeBuilder::lastComponent(path);
    node.path = path;
    std::vector<FolderNode> children;
    for (const QString& folder : folders) {
        if (folder != path && FolderTreeBuilder::parentPath(folder) == path) {
            children.push_back(walkNode(folder, folders));
        }
    }
    if (!children.empty()) {
        FolderTreeBuilder::sortByName(children);
        node.children = std::move(children);
    }
    return node;
}

int countNodes(const std::vector<FolderNode>& nodes) {
    int count = 0;
    for (const FolderNode& n : nodes) {
        count += 1 + (n.children ? countNodes(*n.children) : 0);
    }
    return count;
}

void BM_FolderTreeWithMap(benchmark::State& state) {
    const QStringList files = generatedFiles(int(state.range(0)));
    int nodes = 0;
    for (auto _ : state) {
        const FolderTreeBuilder::Tree tree = FolderTreeBuilder::build(files, {QStringLiteral("/music")});
        nodes = countNodes(tree.roots);
    }
    state.counters["files"] = files.size();
    state.counters["nodes"] = nodes;
}

void BM_FolderTreeByWalk(benchmark::State& state) {
    const QStringList files = generatedFiles(int(state.range(0)));
    int nodes = 0;
    for (auto _ : state) {
        const FolderNode root = walkNode(QStringLiteral("/music"), FolderTreeBuilder::folderSet(files));
        nodes = countNodes({root});
    }
    state.counters["files"] = files.size();
    state.counters["nodes"] = nodes;
}

// The page's background step: the distinct file paths from the library, then the tree.
void BM_FolderTreeFromDatabase(benchmark::State& state) {
    QTemporaryDir dir;
    DatabaseManager db(dir.filePath("Velmora.sqlite"));
    QList<AudioMetadata> tracks = BenchLibrary::generateTracks(100'000);
    const QStringList files = generatedFiles(10'000);
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        tracks[i].filePath = files.at(i);
    }
    BenchLibrary::importLikeScan(db, tracks);
    for (auto _ : state) {
        QStringList paths;
        for (const DatabaseRow& row :
             db.query(QStringLiteral("SELECT DISTINCT file_path FROM tracks ORDER BY file_path"))) {
            if (std::optional<QString> path = row.value(QStringLiteral("file_path")).text()) {
                paths << *path;
            }
        }
        const FolderTreeBuilder::Tree tree = FolderTreeBuilder::build(paths, {QStringLiteral("/music")});
        benchmark::DoNotOptimize(tree.roots.size());
    }
}

BENCHMARK(BM_FolderTreeWithMap)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderTreeByWalk)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FolderTreeFromDatabase)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
