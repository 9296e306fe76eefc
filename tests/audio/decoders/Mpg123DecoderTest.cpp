#include "audio/decoders/AudioDecoder.h"

#include "support/AudioFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using AudioFixtures::Format;

// Without LAME's header, so that mpg123 counts the frames itself and plays every one whole.
QString untaggedMp3(int sampleRate, const QString& dir, const QString& name) {
    AudioFixtures::Spec spec;
    spec.format = Format::Mp3;
    spec.sampleRate = sampleRate;
    spec.frames = sampleRate / 2;
    spec.encoderArguments = {"-t"};
    QString error;
    const auto path = AudioFixtures::make(spec, dir, name, &error);
    EXPECT_TRUE(path) << error.toStdString();
    return path.value_or(QString());
}

struct Played {
    std::int64_t frames = 0;
    QString error;
};

Played playInBlocks(const QString& path, std::int64_t block) {
    Played played;
    auto decoder = AudioDecoder::open(path);
    if (!decoder) {
        played.error = decoder.errorMessage();
        return played;
    }
    std::vector<float> buffer(std::size_t(block * decoder.value()->info().channels));
    // Bounded: a decoder that never ends fails instead of hanging.
    for (int calls = 0; calls < 100000; ++calls) {
        auto got = decoder.value()->read(buffer.data(), block);
        if (!got) {
            played.error = got.errorMessage();
            break;
        }
        if (got.value() == 0)
            break;
        played.frames += got.value();
    }
    return played;
}

// A stream that changes its rate part-way (two files joined) stops there with an error; every frame
// decoded before it is still handed out, whatever the size of the reads.
TEST(Mpg123DecoderTest, HandsOutTheFramesDecodedBeforeAnError) {
    QTemporaryDir dir;
    const QString first = untaggedMp3(44100, dir.path(), "first");
    const QString second = untaggedMp3(48000, dir.path(), "second");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    QFile a(first);
    QFile b(second);
    QFile joined(dir.filePath("joined.mp3"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) &&
                joined.open(QIODevice::WriteOnly));
    joined.write(a.readAll() + b.readAll());
    joined.close();

    const Played alone = playInBlocks(first, 1024);
    ASSERT_TRUE(alone.error.isEmpty()) << alone.error.toStdString();
    ASSERT_GT(alone.frames, 0);
    for (const std::int64_t block :
         {std::int64_t(1024), std::int64_t(997), std::int64_t(1), std::int64_t(65536)}) {
        SCOPED_TRACE(block);
        const Played played = playInBlocks(joined.fileName(), block);
        EXPECT_EQ(played.frames, alone.frames);
        EXPECT_FALSE(played.error.isEmpty());
    }
}

// A LAME/Xing header whose frame count is far more than the file holds (a damaged header: the
// corpus has one that claims half an hour in 14 KB) is not trusted: the frames are counted, and the
// stated length is the one that plays, to its end without an error. (mpg123 then plays the
// encoder's delay and padding too: its end trim hangs on the count.)
TEST(Mpg123DecoderTest, StatesThePlayedLengthWhenTheHeaderClaimsMoreThanTheFileHolds) {
    QTemporaryDir dir;
    AudioFixtures::Spec spec;
    spec.format = Format::Mp3;
    spec.frames = 22050;
    QString error;
    const auto made = AudioFixtures::make(spec, dir.path(), "claims", &error);
    ASSERT_TRUE(made) << error.toStdString();
    QFile file(*made);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    qsizetype tag = bytes.indexOf("Info");
    if (tag < 0)
        tag = bytes.indexOf("Xing");
    ASSERT_GE(tag, 0);
    ASSERT_TRUE(bytes[tag + 7] & 1) << "no frame count in the header";
    // Ten million frames, big-endian, after the tag and its flags.
    qToBigEndian<quint32>(10'000'000, bytes.data() + tag + 8);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    auto decoder = AudioDecoder::open(*made);
    ASSERT_TRUE(decoder) << decoder.errorMessage().toStdString();
    const Played played = playInBlocks(*made, 1024);
    EXPECT_TRUE(played.error.isEmpty()) << played.error.toStdString();
    EXPECT_EQ(decoder.value()->info().totalFrames, played.frames);
    EXPECT_GE(played.frames, spec.frames);
}

} // namespace
