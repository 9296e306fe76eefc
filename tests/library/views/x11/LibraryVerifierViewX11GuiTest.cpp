// The Verify Library sheet on a real X screen over a library of missing, truncated, unreadable and
// healthy files: it lists exactly the damaged ones, and "Remove All Damaged" takes them out of the
// library without touching a file.
#include "library/views/LibraryVerifierView.h"

#include "database/AlbumDAO.h"
#include "library/LibraryVerifier.h"
#include "library/MediaScannerManager.h"
#include "support/AudioFixtures.h"
#include "support/PrivateXServer.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"
#include "support/TestScanner.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// The search goes through nested children and compares the whole label, so the caller must give
// the exact text, with any count in it. With no match the result is null.
QAbstractButton* buttonCalled(QWidget* parent, const QString& text) {
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// A file that can't be opened gives an empty array, while even an empty file has a 32-byte hash. A
// file that vanished therefore never compares equal to its earlier hash.
QByteArray hashOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// Keyed by title, so the albums of a test need distinct titles. The map also makes comparisons
// independent of the order the DAO returns.
std::map<QString, std::int64_t> albumCounts(DatabaseManager& db) {
    std::map<QString, std::int64_t> counts;
    for (const Album& album : AlbumDAO(db).getAllAlbums()) {
        counts[album.title] = album.trackCount;
    }
    return counts;
}

} // namespace

TEST(LibraryVerifierViewX11GuiTest, TheSheetListsTheDamagedFilesAndRemovesThemFromTheLibraryOnly) {
    // On another platform plugin the exposure waits and screenshots below would prove nothing
    // about X.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TestLibrary lib;
    const QString music = lib.dirPath() + "/Music";
    ASSERT_TRUE(QDir().mkpath(music));
    auto scanner = makeTestScanner(lib, {music});

    // The QFile closes when the lambda returns, so the bytes are on disk before the path is used.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(music + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // A repeatable pattern starting 11, 84, 157, 230, 52 (303 % 251). It doesn't begin with FLAC's
    // "fLaC" marker, and 4096 bytes keep it out of the "too small" case.
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 73 + 11) % 251);
    }
    AudioFixtures::Spec spec;
    spec.frames = 44100;
    const QString first = AudioFixtures::make(spec, music, "first").value_or(QString());
    const QString second = AudioFixtures::make(spec, music, "second").value_or(QString());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    struct Entry {
        QString path;
        QString title;
        QString album;
    };
    // Healthy and damaged tracks are mixed. Road has two of each and survives the removal with 2
    // tracks; Lost has only the unreadable one and must disappear. The path of missing.flac is
    // never written.
    const std::vector<Entry> entries = {
        {first, "First", "Road"},
        {music + "/missing.flac", "Missing", "Road"},
        {write("truncated.flac", QByteArray(60, 'f')), "Truncated", "Road"},
        {second, "Second", "Road"},
        {write("unreadable.flac", noise), "Unreadable", "Lost"},
    };
    for (const Entry& e : entries) {
        AudioMetadata m = TestLibrary::metadata(e.title, e.title);
        m.filePath = e.path;
        m.album = e.album;
        m.artist = "Someone";
        ASSERT_GT(lib.addTrack(m), 0);
    }
    // The tracks were inserted directly and not by a scan, so the statistics are refreshed before
    // the counts are compared.
    scanner->refreshLibraryStatistics();
    ASSERT_EQ(albumCounts(lib.db()), (std::map<QString, std::int64_t>{{"Lost", 1}, {"Road", 4}}));
    // Taken from the folder, not from the entries, so missing.flac has no hash here.
    std::map<QString, QByteArray> before;
    for (const QString& file : QDir(music).entryList(QDir::Files)) {
        before[file] = hashOf(music + "/" + file);
    }

    // Declared after lib and scanner, hence destroyed before them; the verifier is built on both.
    QWidget window;
    window.resize(900, 620);
    window.setWindowTitle("Velmora");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* sheet = new LibraryVerifierView(new LibraryVerifier(lib.db(), *scanner), &window);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QTest::mouseClick(buttonCalled(sheet, "Start Verification"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->verifier().isVerifying(); }, 60000));
    // Runs the event loop a little longer so that pending updates reach the list before its rows
    // are read.
    QTest::qWait(200);

    QStringList listed;
    QAbstractItemModel* rows = sheet->resultsList()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        // The display role holds the title and UserRole + 3 the reason; joined, they check both in
        // one string.
        listed << rows->index(row, 0).data(Qt::DisplayRole).toString() + ": " +
                      rows->index(row, 0).data(Qt::UserRole + 3).toString();
    }
    // Sorting keeps the test independent of the order in which results arrive.
    listed.sort();
    // Each kind of damage has its own reason, and the healthy First and Second must be absent.
    EXPECT_EQ(listed, (QStringList{"Missing: File not found", "Truncated: File too small",
                                   "Unreadable: Cannot open file"}));
    EXPECT_FALSE(PrivateXServer::current()->screenshot("verifier-results").isEmpty());

    // Connected before the button is clicked, since the question appears as a result of that
    // click. The answer is queued so that it runs from the event loop after the signal handler has
    // returned, not while the box is still being announced. The label carries the count, so a
    // wrong number of damaged tracks finds no button.
    QObject::connect(sheet, &LibraryVerifierView::questionShown, sheet, [](QMessageBox* box) {
        QMetaObject::invokeMethod(
            box, [box] { buttonCalled(box, "Remove 3 Tracks")->click(); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(buttonCalled(sheet, "Remove All Damaged"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->shownBlock() == LibraryVerifierView::Block::healthy; }, 10000));
    // Waited for separately, because the sheet showing its healthy block doesn't by itself say
    // that the empty album is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return albumCounts(lib.db()).size() == 1; }, 10000))
        << "the album left without tracks is pruned";
    // Road goes from 4 to 2; Lost goes from 1 to 0 and has no row left.
    EXPECT_EQ(albumCounts(lib.db()), (std::map<QString, std::int64_t>{{"Road", 2}}));
    for (const auto& [file, hash] : before) {
        EXPECT_EQ(hashOf(music + "/" + file), hash) << file.toStdString() << " is untouched";
    }
    QTest::qWait(200);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("verifier-healthy").isEmpty());
}
