#include "library/MediaScannerManager.h"

#include "audio/decoders/AudioDecoder.h"
#include "library/OpenedFileCollector.h"
#include "models/PlayableTrackPath.h"
#include "shared/FilePathCodec.h"
#include "support/AudioFixtures.h"
#include "support/TempHome.h"
#include "support/TestLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

// File names as the file system holds them, UTF-8 or not: each is imported under its own bytes, plays
// from the library row, and the same file opened from outside names the same path.
namespace {

const char* const kNames[] = {
    "caf\xe9.ogg",            // Latin-1, common in old archives
    "line\nbreak.ogg",        //
    "\"quoted\" 'twice'.ogg", //
    "back\\slash.ogg",        //
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x8e\xb5 long name with many words in it.ogg",
};

QString makeOgg() {
    static QTemporaryDir dir;
    AudioFixtures::Spec spec;
    spec.format = AudioFixtures::Format::Vorbis;
    spec.frames = 44100;
    spec.channels = 1;
    spec.tags = {{QStringLiteral("TITLE"), QStringLiteral("Tone")}};
    return AudioFixtures::make(spec, dir.path(), QStringLiteral("tone")).value_or(QString());
}

} // namespace

TEST(MediaScannerManagerNamesTest, EveryNameIsImportedAndPlaysUnderItsOwnBytes) {
    TempHome home;
    TestLibrary library;
    const QString ogg = makeOgg();
    ASSERT_FALSE(ogg.isEmpty());
    const QString music = home.workDir() + QStringLiteral("/Music");
    ASSERT_TRUE(QDir().mkpath(music));
    const QByteArray folderBytes = QFile::encodeName(music);
    for (const char* name : kNames) {
        ASSERT_TRUE(QFile::copy(ogg, music + QStringLiteral("/tmp.ogg")));
        ASSERT_EQ(std::rename((folderBytes + "/tmp.ogg").constData(), (folderBytes + '/' + name).constData()),
                  0);
    }
    MediaScannerManager::Options options;
    options.requestBackup = [] {};
    options.volumeClassifier = [](const QString&) { return std::optional<bool>(false); };
    options.scanAtCreation = false;
    MediaScannerManager scanner(library.db(), options);
    scanner.addLibraryPath(music, false);
    scanner.startScan();
    scanner.waitForScans();
    QCoreApplication::processEvents();

    ASSERT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks")),
              QString::number(std::size(kNames)));
    for (const char* name : kNames) {
        const QByteArray bytes = folderBytes + '/' + name;
        SCOPED_TRACE(FilePathCodec::displayName(FilePathCodec::decode(bytes)).toStdString());
        const QString path = FilePathCodec::decode(bytes);
        // The stored row names exactly this file, also as the sqlite3 program reads the file.
        EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE file_path = ?"), {path}),
                  QStringLiteral("1"));
        EXPECT_EQ(
            library.scalar(QStringLiteral("SELECT hex(file_path) FROM tracks WHERE file_path = ?"), {path}),
            QString::fromLatin1(bytes.toHex().toUpper()));
        Track track;
        track.filePath = path;
        auto decoder = AudioDecoder::open(FilePathCodec::localPath(PlayableTrackPath::urlOf(track)));
        ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
        std::vector<float> samples(4096);
        auto read = (*decoder)->read(samples.data(), 1024);
        ASSERT_TRUE(read);
        EXPECT_GT(read.value(), 0);
        // Opened from outside (a file manager's URL, or the command line) it is the same path.
        EXPECT_EQ(OpenedFileCollector::collect({FilePathCodec::fileUrl(path)}), QStringList{path});
    }
}
