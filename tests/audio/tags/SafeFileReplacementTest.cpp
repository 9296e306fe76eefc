/*
 * Hands SafeFileReplacement lists of jobs over five FLAC files built fresh for each test. A job
 * names a file and an edit, and the edit receives the path of a copy, not of the file itself. The
 * tests put their probes inside the edits: one fails on purpose, one reads the files still in
 * place, one runs the cleanup while its own copy exists. Afterwards the results, matched to jobs
 * by index, the titles read back and the directory listing show what was put in place.
 */
#include "audio/tags/AudioFile.h"
#include "audio/tags/SafeFileReplacement.h"

#include "support/AudioFixtures.h"
#include "support/FixtureFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Many files replaced in one call: each job succeeds or fails on its own, a failed one leaves its
// file as it was and no copy behind, and the others end wholly edited.
namespace {

using Failure = std::optional<TagWriteError>;

// A file that cannot be opened is recorded as a test failure, so two unreadable files do not pass
// as equal unnoticed.
QByteArray digest(const QString& file) {
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

// A file that does not open and a file without a title both give nullopt.
std::optional<QString> titleOf(const QString& file) {
    const auto opened = AudioFile::open(file);
    return opened ? (*opened)->tags().title : std::nullopt;
}

TagChanges titled(const QString& title) {
    TagChanges changes;
    changes.title = title;
    return changes;
}

// The edit every job makes unless a test says otherwise: a new title on the copy.
SafeFileReplacement::Edit retitle(const QString& title) {
    // The title is captured by value because the edit runs after this function has returned.
    return [title](const QString& copy) { return AudioFile::writeTags(copy, titled(title)); };
}

class SafeFileReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 5; ++i) {
            AudioFixtures::Spec spec = shortSpec(AudioFixtures::Format::Flac);
            spec.tags = {{"TITLE", "Old"}};
            files_ << makeFile(spec, dir_.path(), QString("%1").arg(i, 2, 10, QChar('0')));
        }
    }
    // Hidden names are included because the copies start with a dot; without that flag a forgotten
    // copy would go unseen.
    QStringList entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir_;
    QStringList files_;
};

TEST_F(SafeFileReplacementTest, AFailingJobLeavesOnlyItsOwnFileAsItWasAndTheOthersWhole) {
    const QByteArray third = digest(files_[2]);
    const QByteArray fifth = digest(files_[4]);
    // A rename over a file needs write permission on the directory, not on the file, so the
    // refusal expected below has to come from a look at the file itself.
    ASSERT_EQ(::chmod(QFile::encodeName(files_[4]).constData(), 0444), 0);
    QList<SafeFileReplacement::Job> jobs;
    for (int i = 0; i < 5; ++i) {
        jobs << SafeFileReplacement::Job{files_[i], retitle(QString("New %1").arg(i + 1)), {}};
    }
    // Changes its copy successfully and only then reports a failure. The copy therefore differs
    // from the file, and the digest below proves that it was thrown away and not put in place.
    jobs[2].edit = [](const QString& copy) -> Failure {
        EXPECT_FALSE(AudioFile::writeTags(copy, titled("Never seen")));
        return TagWriteError{TagWriteError::Kind::writeFailed, "injected"};
    };
    const QList<Failure> results = SafeFileReplacement::replaceAll(jobs);

    ASSERT_EQ(results.size(), 5);
    // The jobs before, between and after the failing one: job 3 shows that the work goes on past a
    // failure.
    for (int i : {0, 1, 3}) {
        EXPECT_FALSE(results[i]) << i;
        EXPECT_EQ(titleOf(files_[i]), QString("New %1").arg(i + 1));
    }
    ASSERT_TRUE(results[2]);
    EXPECT_EQ(results[2]->message, "injected");
    EXPECT_EQ(digest(files_[2]), third);
    ASSERT_TRUE(results[4]);
    EXPECT_EQ(results[4]->kind, TagWriteError::Kind::notWritable);
    EXPECT_EQ(digest(files_[4]), fifth);
    EXPECT_EQ(entries(), (QStringList{"01.flac", "02.flac", "03.flac", "04.flac", "05.flac"})) << "no copy is left";
}

TEST_F(SafeFileReplacementTest, NoFileIsReplacedBeforeEveryCopyIsWritten) {
    QList<SafeFileReplacement::Job> jobs;
    QList<std::optional<QString>> seenAtLastEdit;
    for (int i = 0; i < 5; ++i) {
        jobs << SafeFileReplacement::Job{files_[i], retitle("New"), {}};
    }
    // Runs on the last job's copy and reads all five files at that moment. Had one of them been
    // replaced early, its title would already be "New".
    jobs[4].edit = [&](const QString& copy) {
        for (const QString& file : files_) {
            seenAtLastEdit << titleOf(file);
        }
        return AudioFile::writeTags(copy, titled("New"));
    };
    for (const Failure& result : SafeFileReplacement::replaceAll(jobs)) {
        EXPECT_FALSE(result);
    }
    // Exactly five entries, so this also shows that the edit ran once; a second run would have
    // added five more.
    EXPECT_EQ(seenAtLastEdit, QList<std::optional<QString>>(5, QString("Old")));
    for (const QString& file : files_) {
        EXPECT_EQ(titleOf(file), "New");
    }
}

TEST_F(SafeFileReplacementTest, ACopyThatFailsWhileOthersWaitIsTriedAgainOnceTheyAreInPlace) {
    // As on a disk filled by the waiting copies: the first try fails, the waiting copies are put in
    // place (freeing the old files), and the second try works.
    int tries = 0;
    std::optional<QString> firstAtRetry;
    // The failing job comes second, so the first job's finished copy is already waiting when the
    // failure happens.
    QList<SafeFileReplacement::Job> jobs{{files_[0], retitle("New 1"), {}},
                                         {files_[1],
                                          [&](const QString& copy) -> Failure {
                                              // The first call makes `tries` 1 and fails. The
                                              // second makes it 2, notes the title the first file
                                              // has by then and does the real edit.
                                              if (++tries == 1) {
                                                  return TagWriteError{TagWriteError::Kind::writeFailed, "full"};
                                              }
                                              firstAtRetry = titleOf(files_[0]);
                                              return AudioFile::writeTags(copy, titled("New 2"));
                                          },
                                          {}}};
    const QList<Failure> results = SafeFileReplacement::replaceAll(jobs);
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(tries, 2);
    // "New 1" can be read from the file itself only if the first job was put in place before the
    // second try.
    EXPECT_EQ(firstAtRetry, "New 1");
    EXPECT_EQ(titleOf(files_[1]), "New 2");
    // Five entries, so the copy of the failed try is gone as well.
    EXPECT_EQ(entries().size(), 5);
}

TEST_F(SafeFileReplacementTest, TwoJobsOnOneFileThroughALinkBothLand) {
    const QString link = dir_.filePath("link.flac");
    // QFile::link makes a symbolic link, so the two jobs have different paths but end at one file.
    // Were both copies taken from the old file, the one renamed last would lose the other's
    // change.
    ASSERT_TRUE(QFile::link(files_[0], link));
    TagChanges artist;
    artist.artist = QString("Linked Artist");
    const QList<Failure> results = SafeFileReplacement::replaceAll(
        {{files_[0], retitle("Direct"), {}},
         {link, [&](const QString& copy) { return AudioFile::writeTags(copy, artist); }, {}}});
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    const auto opened = AudioFile::open(files_[0]);
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->tags().title, "Direct") << "the second edit was made on the first one's result";
    EXPECT_EQ((*opened)->tags().artist, "Linked Artist");
    // The result has to replace the link's target; a rename onto the link's own path would turn it
    // into a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace

// A write killed between copy and rename leaves its copy; the next write into the folder removes it,
// but never a copy being written now nor a hidden file of another name.
TEST_F(SafeFileReplacementTest, LeftoverCopiesGoBeforeTheNextWriteButLiveCopiesStay) {
    // The second name belongs to a file that is not in the folder, so a leftover is known by the
    // form of its name and needs no matching track.
    const QStringList left = {".01.flac.velmora-Ab3dE9", ".gone.mp3.velmora-000000"};
    // Near misses that must stay: a suffix of five characters instead of six, a hidden file
    // without the suffix, and a name without the leading dot.
    const QStringList kept = {".01.flac.velmora-short", ".hidden", "01.flac.velmora-Ab3dE9"};
    for (const QString& name : left + kept) {
        QFile file(dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("leftover");
    }
    bool copyKept = false;
    // The cleanup is called from within the edit, the moment at which the copy exists and has not
    // been renamed yet.
    const Failure result = SafeFileReplacement::replace(files_[0], [&](const QString& copy) {
        SafeFileReplacement::removeLeftovers(dir_.path());
        copyKept = QFile::exists(copy);
        return AudioFile::writeTags(copy, titled("New"));
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(copyKept);
    EXPECT_EQ(titleOf(files_[0]), "New");
    QStringList expected = kept + QStringList{"01.flac", "02.flac", "03.flac", "04.flac", "05.flac"};
    // Both lists go through the same sort, because QDir by default orders names without regard to
    // case and QStringList::sort does not.
    expected.sort();
    QStringList found = entries();
    found.sort();
    EXPECT_EQ(found, expected);
}
