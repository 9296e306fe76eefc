// Runs a fuzz target without libFuzzer, in the ordinary test build: every file named (or found in a
// folder named) on the command line, and a fixed set of mutations of each, goes to the entry point
// once. A finding aborts, which fails the test; the same inputs run every time.
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

constexpr int kMutationsPerInput = 64;

void run(const QByteArray& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size()));
}

// One small change: a flipped byte, a cut, a repeated stretch or a removed one.
QByteArray mutated(QByteArray bytes, QRandomGenerator& random) {
    if (bytes.isEmpty()) {
        return QByteArray(1, char(random.bounded(256)));
    }
    const qsizetype at = random.bounded(bytes.size());
    const qsizetype span = 1 + random.bounded(std::min<qsizetype>(64, bytes.size() - at));
    switch (random.bounded(4)) {
    case 0:
        bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
        break;
    case 1:
        bytes.truncate(at);
        break;
    case 2:
        bytes.insert(at, bytes.mid(at, span));
        break;
    default:
        bytes.remove(at, span);
        break;
    }
    return bytes;
}

QStringList inputsIn(const QString& path) {
    if (!QFileInfo(path).isDir()) {
        return {path};
    }
    QStringList files;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

} // namespace

int main(int argc, char** argv) {
    int inputs = 0;
    QRandomGenerator random(20261217);
    for (int i = 1; i < argc; ++i) {
        for (const QString& path : inputsIn(QString::fromLocal8Bit(argv[i]))) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            run(bytes);
            QByteArray current = bytes;
            for (int m = 0; m < kMutationsPerInput; ++m) {
                current = m % 8 == 0 ? mutated(bytes, random) : mutated(current, random);
                run(current);
            }
            inputs += 1 + kMutationsPerInput;
        }
    }
    if (inputs == 0) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    std::printf("%d inputs ran\n", inputs);
    return 0;
}
