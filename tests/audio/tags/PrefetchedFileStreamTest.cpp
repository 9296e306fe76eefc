/*
 * Plays one list of seeks and reads on a PrefetchedFileStream and on TagLib::FileStream side by
 * side and demands the same positions, lengths and bytes after each step. The steps share the
 * stream position: those relative to Current start where the step before ended, so their order
 * matters. Two further tests hold readAt() and head() against known bytes and check which paths
 * open() turns down.
 */
#include "audio/tags/PrefetchedFileStream.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <taglib/tfilestream.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Position = TagLib::IOStream::Position;

// Seeded with the size, so a given size gives the same bytes in each run and a failure can be
// repeated. With random bytes, a read from a wrong offset is very unlikely to match by chance.
QByteArray noise(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(static_cast<quint32>(size));
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// The name comes from the size (700 bytes give f700.bin), so a second file of the same size in one
// directory replaces the first. The QFile is closed, and with that flushed, on return, before a
// caller opens the path.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes) {
    const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(bytes.size()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// `read` is the most to ask for, not what must come back. In a 300'000-byte file the step {-128,
// End, 3} starts at 299'872, and the next one, {0, Current, 125}, takes exactly the 125 bytes
// left.
struct Step {
    long offset;
    Position from;
    unsigned long read;
};

// The reads a tag reader makes: the start, across the end of the first bytes held, the middle, the
// last bytes (an ID3v1 tag, an APE footer), across the start of the last bytes, past the end, and
// seeks before the start (refused, as with fseek).
const std::vector<Step> kSteps = {
    {0, Position::Beginning, 10},
    {0, Position::Current, 4000},
    {PrefetchedFileStream::kHeadBytes - 100, Position::Beginning, 300},
    {100'000, Position::Beginning, 1024},
    {-128, Position::End, 3},
    {0, Position::Current, 125},
    {-32, Position::End, 32},
    {-(PrefetchedFileStream::kTailBytes + 50), Position::End, 100},
    {-5000, Position::Beginning, 16},
    {-10, Position::Current, 20},
    {-10, Position::End, 1000},
    {50, Position::End, 10},
    {0, Position::Beginning, 1u << 30},
};

} // namespace

TEST(PrefetchedFileStreamTest, ReadsSeeksAndLengthsMatchTagLibsOwnFileStream) {
    QTemporaryDir dir;
    // In the one-byte file a step such as -128 from the end points before the start. At exactly
    // kHeadBytes the file ends where the first bytes held do, and the larger sizes go beyond them.
    for (const qint64 size : {qint64(1), qint64(700), qint64(PrefetchedFileStream::kHeadBytes),
                              qint64(PrefetchedFileStream::kHeadBytes + 3000), qint64(300'000)}) {
        const QString path = writeFile(dir, noise(size));
        // The second argument opens the reference read-only, like the stream under test.
        TagLib::FileStream reference(QFile::encodeName(path).constData(), true);
        auto opened = PrefetchedFileStream::open(path);
        ASSERT_TRUE(opened) << opened.errorMessage().toStdString();
        PrefetchedFileStream& stream = *opened.value();
        EXPECT_EQ(stream.length(), reference.length()) << size;
        EXPECT_TRUE(stream.readOnly());
        for (std::size_t i = 0; i < kSteps.size(); ++i) {
            const Step& step = kSteps[i];
            reference.seek(step.offset, step.from);
            stream.seek(step.offset, step.from);
            // Fatal, because once the two positions differ, the later steps relative to Current
            // compare different places.
            ASSERT_EQ(stream.tell(), reference.tell()) << "size " << size << ", step " << i;
            // Near the end both must give a short block: the last step asks for 1u << 30 bytes and
            // can get no more than the file holds.
            const TagLib::ByteVector expected = reference.readBlock(step.read);
            const TagLib::ByteVector got = stream.readBlock(step.read);
            ASSERT_EQ(got.size(), expected.size()) << "size " << size << ", step " << i;
            EXPECT_TRUE(got == expected) << "size " << size << ", step " << i;
            EXPECT_EQ(stream.tell(), reference.tell()) << "size " << size << ", step " << i;
            // A read past the end leaves the end-of-file state set in the reference; it is cleared
            // so that no step affects the next.
            reference.clear();
        }
    }
}

TEST(PrefetchedFileStreamTest, ReadAtGivesExactlyTheBytesOrNothing) {
    QTemporaryDir dir;
    const QByteArray bytes = noise(200'000);
    auto opened = PrefetchedFileStream::open(writeFile(dir, bytes));
    ASSERT_TRUE(opened);
    // Const on purpose: readAt() takes its offset as an argument and needs no seek.
    const PrefetchedFileStream& stream = *opened.value();
    EXPECT_EQ(stream.head(), bytes.left(PrefetchedFileStream::kHeadBytes));
    struct Case {
        qint64 offset;
        qint64 size;
        bool whole;
    };
    // The edge is at 200'000: 199'990 + 10 ends exactly there and is given, while 11 bytes from
    // the same offset are refused and not cut short. An offset past the end is refused even for 0
    // bytes, and so are a negative offset and a negative size.
    for (const Case& c : {Case{0, 10, true}, Case{60'000, 20'000, true}, Case{120'000, 79'000, true},
                          Case{199'990, 10, true}, Case{0, 200'000, true}, Case{199'990, 11, false},
                          Case{200'001, 0, false}, Case{-1, 5, false}, Case{10, -1, false}}) {
        const auto got = stream.readAt(c.offset, c.size);
        ASSERT_EQ(got.has_value(), c.whole) << c.offset << "+" << c.size;
        if (got) {
            EXPECT_EQ(*got, bytes.mid(c.offset, c.size)) << c.offset << "+" << c.size;
        }
    }
}

TEST(PrefetchedFileStreamTest, OnlyANonEmptyRegularFileOpens) {
    QTemporaryDir dir;
    // A real file of 0 bytes, f0.bin, so it is refused for being empty and not for being absent.
    const QString empty = writeFile(dir, QByteArray());
    for (const QString& path : {empty, dir.path(), dir.filePath(QStringLiteral("missing"))}) {
        EXPECT_FALSE(PrefetchedFileStream::open(path)) << path.toStdString();
    }
}
