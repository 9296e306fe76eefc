/*
 * Builds small music trees for tests: each title's tone is encoded once into a temporary folder
 * that lasts as long as the program, and put() copies it to wherever a test wants it. The other
 * helpers write text files, age a tree's dates and list its FLAC files.
 */
#include "support/LibraryFolderFixture.h"

#include "support/AudioFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <sys/time.h>

#include <chrono>
#include <thread>

namespace LibraryFolderFixture {

QString fixtureFlac(const QString& title) {
    static QTemporaryDir dir;
    static QMap<QString, QString> made;
    if (!made.contains(title)) {
        AudioFixtures::Spec spec;
        spec.frames = 4410;
        spec.channels = 1;
        spec.tags = {{QStringLiteral("TITLE"), title},
                     {QStringLiteral("ARTIST"), QStringLiteral("Artist")},
                     {QStringLiteral("ALBUM"), QStringLiteral("Album")}};
        // The map's size keeps names apart: the first title becomes f0, the second f1. A failed
        // encode is remembered as an empty path and not tried again.
        const auto path = AudioFixtures::make(spec, dir.path(), QStringLiteral("f%1").arg(made.size()));
        made.insert(title, path.value_or(QString()));
    }
    return made.value(title);
}

bool put(const QString& path, const QString& source) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QFile::copy does not overwrite, so a path that already exists gives false.
    return QFile::copy(source, path);
}

bool writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

void settleDates() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void makeOld(const QString& folder) {
    const timeval old[2] = {{978307200, 0}, {978307200, 0}};
    // The iterator yields what is below the folder but not the folder itself, hence the separate
    // call after the loop.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ::utimes(QFile::encodeName(it.next()).constData(), old);
    }
    ::utimes(QFile::encodeName(folder).constData(), old);
}

QSet<QString> audioFilesBelow(const QString& folder) {
    QSet<QString> files;
    QDirIterator it(folder, {QStringLiteral("*.flac")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.insert(it.next());
    }
    return files;
}

} // namespace LibraryFolderFixture
