/*
 * Builds short noise FLACs, edits their pictures and reads the results back as raw bytes, as a
 * block layout and through AudioFile. The parameterized cases run the whole edit through
 * AudioFile::replaceFrontCover. The plain tests call FlacCopyWithRoom::copy on two descriptors and
 * look at the copy before a new picture is put in. All of them work in the fixture's temporary
 * directory, and the audio of the source must be taken before the edit, since the edit changes the
 * file under the same path.
 */
#include "audio/tags/AudioFile.h"
#include "audio/tags/FlacCopyWithRoom.h"

#include "support/AudioFixtures.h"
#include "support/FixtureFiles.h"
#include "support/FlacStreamBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

// A front cover written into a FLAC file goes into room made in the copy, so TagLib saves it over
// padding instead of moving the audio; the audio frames come through byte for byte.
namespace {

// An unreadable file gives an empty array, the same as an empty file, so an emptiness check alone
// does not prove that the file exists.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using FlacStreamBytes::layoutOf;
const auto audioOf = FlacStreamBytes::audioFrames;

// The first four bytes are the start of a JPEG, given with an explicit length, and the result is
// four bytes longer than `size`: pictureBytes('b', 5000) holds 5004. The fill letter tells the
// covers of a test apart.
QByteArray pictureBytes(char fill, int size) { return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(size, fill); }

// Writes through TagLib itself, so the starting file does not depend on the code under test. An
// ASSERT that fails here ends only this helper, and the calling test goes on.
void addPicture(const QString& path, TagLib::FLAC::Picture::Type type, const QByteArray& data) {
    TagLib::FLAC::File file(QFile::encodeName(path).constData());
    // The file takes ownership of the picture in addPicture() and deletes it, so it must not be
    // deleted here or live on the stack.
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(type);
    picture->setMimeType("image/jpeg");
    picture->setData(TagLib::ByteVector(data.constData(), unsigned(data.size())));
    file.addPicture(picture);
    ASSERT_TRUE(file.save());
}

class FlacCopyWithRoomTest : public ::testing::Test {
protected:
    // 132300 frames of noise: it hardly compresses, so the audio part stays large and varied, and
    // a shifted or lost byte shows up in the comparison.
    QString flac(const QString& name) {
        AudioFixtures::Spec spec;
        spec.frames = 44100 * 3;
        spec.signal = AudioFixtures::Signal::Noise;
        spec.tags = {{"TITLE", "Song"}};
        return makeFile(spec, dir_.path(), name);
    }
    // FlacCopyWithRoom::copy() of `file` into "copy.flac"; the copy's bytes go to `made`.
    FlacCopyWithRoom::Outcome copied(const QString& file, qint64 growth, QByteArray& made) {
        const QString copy = dir_.filePath("copy.flac");
        const int from = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        // O_TRUNC empties a copy left by an earlier call in the same test, so `made` holds only
        // what this call wrote.
        const int to = ::open(QFile::encodeName(copy).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // ASSERT needs a function returning void, so a failed open is only recorded here and the
        // call goes on with -1.
        EXPECT_GE(from, 0);
        EXPECT_GE(to, 0);
        const FlacCopyWithRoom::Outcome outcome = FlacCopyWithRoom::copy(from, to, growth, 3);
        ::close(from);
        ::close(to);
        // Read back by path once both descriptors are closed; `to` was opened for writing only.
        made = contents(copy);
        return outcome;
    }
    QTemporaryDir dir_;
};

struct CoverCase {
    const char* name;
    int oldFrontCover; // bytes; 0 for none
    int newCover;
    // Puts a tag before the stream and, with it, turns off the padding checks at the end of the
    // test.
    bool id3v2InFront;
};

class FlacCoverRoomTest : public FlacCopyWithRoomTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(FlacCoverRoomTest, TheCoverLandsFirstTheBackCoverStaysAndTheAudioComesThroughUnmoved) {
    const CoverCase c = GetParam();
    const QString file = flac("song");
    // The back cover goes in before any front cover, so finding the new cover at index 0 later is
    // the work of the edit and not of the order in which the pictures were added.
    addPicture(file, TagLib::FLAC::Picture::BackCover, pictureBytes('b', 5000));
    if (c.oldFrontCover > 0) {
        addPicture(file, TagLib::FLAC::Picture::FrontCover, pictureBytes('o', c.oldFrontCover));
    }
    QByteArray before = contents(file);
    // Taken before a tag is put in front, so every case is compared with the frames of the plain
    // file.
    const QByteArray audio = audioOf(before);
    if (c.id3v2InFront) {
        // An ID3v2 tag ahead of "fLaC": no plain FLAC layout, the file is copied as it is.
        const QByteArray id3 = QByteArray("ID3\x04\x00\x00\x00\x00\x00\x0A", 10) + QByteArray(10, '\0');
        // WriteOnly truncates, so the file becomes a 20-byte tag and then its old bytes. The tag
        // is a ten-byte header whose last byte, 0x0A, gives the length of the ten zero bytes
        // behind it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(id3 + before);
        out.close();
    }
    const QByteArray cover = pictureBytes('n', c.newCover);
    // The result holds an error when the edit failed, so false means success.
    ASSERT_FALSE(AudioFile::replaceFrontCover(file, cover));

    const QByteArray after = contents(file);
    EXPECT_EQ(audioOf(after), audio) << "the audio frames must come through byte for byte";
    const auto opened = AudioFile::open(file);
    ASSERT_TRUE(opened);
    const QList<AttachedPicture> pictures = (*opened)->pictures();
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0].data, cover);
    EXPECT_EQ(pictures[1].data, pictureBytes('b', 5000));
    EXPECT_EQ((*opened)->tags().title, "Song");
    if (!c.id3v2InFront) {
        const FlacStreamBytes::Layout layout = layoutOf(after);
        EXPECT_EQ(layout.paddingBlocks, 1);
        EXPECT_EQ(layout.lastBlockType, 1) << "the padding block comes last";
        // TagLib falls back to 4 KiB of padding when it has to move the audio: less shows that the
        // picture went into the room the copy made.
        EXPECT_GT(layout.lastBlockLength, 0);
        EXPECT_LT(layout.lastBlockLength, 4096);
    }
}

// The first case grows the metadata by a whole cover of 300004 bytes. The second swaps 200004
// bytes for 150004, and the upper bound on the padding means the 50000 bytes set free may not stay
// behind as padding. The third grows an existing cover twentyfold.
INSTANTIATE_TEST_SUITE_P(Covers, FlacCoverRoomTest,
                         ::testing::Values(CoverCase{"NoFrontCoverYet", 0, 300000, false},
                                           CoverCase{"ASmallerCoverReplaced", 200000, 150000, false},
                                           CoverCase{"ABiggerCoverReplaced", 20000, 400000, false},
                                           CoverCase{"BehindAnId3v2Tag", 0, 300000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlacCopyWithRoomTest, TheCopyKeepsEveryBlockButPaddingAndTheReplacedPicturesAndEndsWithTheRoomAsked) {
    const QString file = flac("song");
    addPicture(file, TagLib::FLAC::Picture::FrontCover, pictureBytes('o', 3000));
    const QByteArray before = contents(file);
    // Without padding in the source, the single padding block found in the copy could not show
    // that the old padding was dropped.
    ASSERT_GT(layoutOf(before).paddingBlocks, 0) << "the encoder's padding is the case under test";
    QByteArray made;
    ASSERT_EQ(copied(file, 10000, made), FlacCopyWithRoom::Outcome::copied);
    const QString copy = dir_.filePath("copy.flac");
    const FlacStreamBytes::Layout layout = layoutOf(made);
    EXPECT_EQ(layout.paddingBlocks, 1);
    EXPECT_EQ(layout.lastBlockType, 1);
    // No picture has been written into the copy yet, so the room is still whole: the growth asked
    // for plus kSlack.
    EXPECT_EQ(layout.lastBlockLength, 10000 + FlacCopyWithRoom::kSlack);
    EXPECT_EQ(AudioFile::open(copy).value()->pictures().size(), 0) << "the front cover the edit replaces is left out";
    EXPECT_EQ(audioOf(made), audioOf(before));
    // `flac -t` decodes the whole stream without writing output, which also covers the block
    // headers that the layout reader does not judge.
    EXPECT_EQ(AudioFixtures::run("flac", {"-t", "-s", copy}), 0) << "the copy is a valid FLAC stream";
}

// copy() gets descriptors and no path, so the .flac name plays no part: the refusal has to come
// from the bytes, which do not start with "fLaC".
TEST_F(FlacCopyWithRoomTest, ANonFlacFileIsLeftToAPlainCopy) {
    const QString text = dir_.filePath("notes.flac");
    QFile out(text);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a flac stream at all");
    out.close();
    QByteArray made;
    EXPECT_EQ(copied(text, 100, made), FlacCopyWithRoom::Outcome::notPlainFlac);
    EXPECT_TRUE(made.isEmpty()) << "nothing is written before the layout is known";
}

} // namespace
