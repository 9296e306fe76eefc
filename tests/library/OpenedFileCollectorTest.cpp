/*
 * Builds small trees of files in a temporary folder and checks which paths the collector returns
 * for a list of URLs, and in what order. The last test asks the opposite question: for one URL at
 * a time, why nothing would open. The fixture creates the files and turns relative names into the
 * absolute paths and file URLs that both kinds of test compare.
 */
#include "library/OpenedFileCollector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The collector looks at names and kinds only, so plain files stand in for audio here.
class OpenedFileCollectorTest : public ::testing::Test {
protected:
    // Makes the parent folders first, since opening a file for writing does not create them. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    QString put(const QString& relative) {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(path).absoluteFilePath();
    }
    QUrl url(const QString& relative) const { return QUrl::fromLocalFile(dir.filePath(relative)); }

    QTemporaryDir dir;
};

TEST_F(OpenedFileCollectorTest, AFolderIsWalkedInDepthInNameOrderKeepingAudioFilesOnly) {
    const QString first = put("Album/01 One.flac");
    const QString hidden = put("Album/.hidden/x.mp3");
    const QString nested = put("Album/CD2/02 Two.OGG");
    const QString last = put("Album/z.wav");
    put("Album/cover.jpg");
    put("Album/sheet.cue");
    put("Album/list.m3u");
    QDir().mkpath(dir.filePath("Album/empty.flac")); // a folder with an audio name is no file
    // A link back to the folder itself must not make the walk endless.
    ASSERT_TRUE(QFile::link(dir.filePath("Album"), dir.filePath("Album/CD2/loop")));

    // Names are compared level by level, with folders and files mixed: ".hidden" sorts before "01
    // One.flac", then "CD2", then "z.wav". The hidden folder is walked too, and the upper-case
    // suffix of "02 Two.OGG" still counts as audio.
    EXPECT_EQ(OpenedFileCollector::collect({url("Album")}), QStringList({hidden, first, nested, last}));
}

TEST_F(OpenedFileCollectorTest, OnlyExistingLocalAudioFilesAreKeptEachOnceInTheGivenOrder) {
    const QString b = put("b.mp3");
    const QString a = put("sub/a.flac");
    put("notes.txt");
    // Seven URLs come down to two paths. The folder "sub" yields a.flac, so the roundabout
    // spelling of the same file after it adds nothing, and neither does the second b.mp3.
    const QList<QUrl> urls{url("b.mp3"),
                           url("notes.txt"),
                           url("gone.flac"),
                           QUrl(QStringLiteral("http://127.0.0.1/") + a), // its path exists locally
                           url("sub"),
                           url("sub/../sub/a.flac"),
                           url("b.mp3")};
    EXPECT_EQ(OpenedFileCollector::collect(urls), QStringList({b, a}));
    EXPECT_TRUE(OpenedFileCollector::collect({}).isEmpty());
}

TEST_F(OpenedFileCollectorTest, APipeWithAnAudioNameIsNotOpened) {
    const QString pipe = dir.filePath("stream.mp3");
    // Opening a pipe for reading can block until something writes to it, so its audio name must
    // not be enough.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    const QString real = put("real.mp3");
    EXPECT_EQ(OpenedFileCollector::collect({url("stream.mp3"), url("real.mp3")}), QStringList{real});
}

} // namespace

TEST_F(OpenedFileCollectorTest, TheReasonNothingOpensNamesWhatIsWrong) {
    put("Album/CD1/01 One.flac");
    put("Covers/front.jpg");
    put("Covers/inner/back.png");
    put("notes.txt");
    put("song.mp3");
    QDir().mkpath(dir.filePath("Empty"));
    const QString pipe = dir.filePath("stream.mp3");
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QUrl url;
        const char* reason; // nullptr: something opens
    };
    const Case cases[] = {
        {url("song.mp3"), nullptr},
        {url("Album"), nullptr}, // the audio is two levels down
        {url("gone.flac"), "no such file or folder"},
        {url("notes.txt"), "not an audio file Velmora can play"},
        {url("stream.mp3"), "not a regular file"},
        {url("Empty"), "the folder holds no audio file Velmora can play"},
        {url("Covers"), "the folder holds no audio file Velmora can play"},
        {QUrl("https://example.com/a.mp3"), "not a file on this computer (only local files can be played)"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> reason = OpenedFileCollector::whyNothingOpens(c.url);
        // An empty optional and a null reason both become "(opens)", so one string comparison
        // covers both outcomes. The URL is printed to tell which case failed.
        EXPECT_EQ(reason.value_or("(opens)").toStdString(), c.reason ? c.reason : "(opens)")
            << c.url.toString().toStdString();
    }
}
