/*
 * Feeds request bytes to RemoteRequest::Reader and checks the state it reports, the head it keeps
 * and whether more bytes may follow. headOf() builds heads of an exact size and read() delivers
 * them whole or in pieces, so that the size cap is tried with the end of the head arriving in
 * different places.
 */
#include "remote/RemoteRequest.h"

#include <QList>

#include <gtest/gtest.h>

using RemoteRequest::kMaxHeaderBytes;
using State = RemoteRequest::Reader::State;

namespace {

// A request line and one header line padded so that the head (without the blank line) is `size` bytes.
QByteArray headOf(qsizetype size) {
    // The fixed start takes 19 bytes, so a size of 100 adds 81 letters; size must not be below 19.
    const QByteArray start = "GET / HTTP/1.1\r\nX: ";
    return start + QByteArray(size - start.size(), 'a');
}

// The bytes cut into deliveries of `piece` bytes (0: all at once); the reader's last state.
State read(const QByteArray& bytes, qsizetype piece, bool peerEnds) {
    RemoteRequest::Reader reader;
    State state = State::reading;
    const qsizetype step = piece > 0 ? piece : bytes.size();
    // Stops at the first state other than reading, so nothing is appended after a verdict. mid()
    // shortens the last piece: 10 bytes by 3 arrive as 3, 3, 3 and 1.
    for (qsizetype at = 0; at < bytes.size() && state == State::reading; at += step) {
        state = reader.append(bytes.mid(at, step));
    }
    // finish() has the last word, even when append() has already reported tooLarge.
    return peerEnds ? reader.finish() : state;
}

} // namespace

TEST(RemoteRequestReaderTest, RefusesEveryHeadOverTheCapWhereverItsEndArrives) {
    struct Case {
        qsizetype headSize;
        bool withEnd;
        qsizetype piece;
        bool peerEnds;
        State expected;
    };
    // The four bytes of the end don't count towards the cap. In pieces of 3 that end always
    // arrives split. With a piece of kMaxHeaderBytes, the first delivery just fits and the second
    // brings the one byte too many together with the end. A head at the cap without an end stays
    // open until the peer finishes.
    const QList<Case> cases = {
        {kMaxHeaderBytes, true, 0, false, State::complete},
        {kMaxHeaderBytes, true, 1000, false, State::complete},
        {kMaxHeaderBytes, true, 3, false, State::complete},
        {kMaxHeaderBytes + 1, true, 0, false, State::tooLarge},
        {kMaxHeaderBytes + 1, true, 1000, false, State::tooLarge},
        {kMaxHeaderBytes + 1, true, kMaxHeaderBytes, false, State::tooLarge},
        {kMaxHeaderBytes + 1, true, 3, false, State::tooLarge},
        {1024 * 1024, true, 0, false, State::tooLarge},
        {kMaxHeaderBytes + 1, false, 0, false, State::tooLarge},
        {kMaxHeaderBytes + 1, false, 0, true, State::tooLarge},
        {kMaxHeaderBytes, false, 0, false, State::reading},
        {kMaxHeaderBytes, false, 0, true, State::complete},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = headOf(c.headSize) + (c.withEnd ? "\r\n\r\n" : "");
        EXPECT_EQ(read(bytes, c.piece, c.peerEnds), c.expected)
            << c.headSize << " end " << c.withEnd << " piece " << c.piece << " peer ends " << c.peerEnds;
    }
}

TEST(RemoteRequestReaderTest, KeepsTheHeadWithoutTheBlankLineOrBody) {
    RemoteRequest::Reader reader;
    // The first delivery stops inside the end of the head, which must be recognised across the
    // two.
    EXPECT_EQ(reader.append("GET /a HTTP/1.1\r\nHost: x\r"), State::reading);
    EXPECT_EQ(reader.append("\n\r\nbody"), State::complete);
    EXPECT_EQ(reader.head(), "GET /a HTTP/1.1\r\nHost: x");
}

TEST(RemoteRequestTest, TellsWhenThePeerMayStillSend) {
    struct Case {
        QByteArray bytes;
        bool more;
    };
    // Header names match in any case but only as a whole, and blanks around the value are ignored.
    // A length of "00" still counts as a body, as does a bare line break after the head.
    const QList<Case> cases = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", false},
        {"POST /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false},
        {"POST /a HTTP/1.1\r\ncontent-length:\t0 \r\n\r\n", false},
        {"POST /a HTTP/1.1\r\nContent-Length: 12\r\n\r\n", true},
        {"POST /a HTTP/1.1\r\nCONTENT-LENGTH: 00\r\n\r\n", true},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nX-Content-Length: 5\r\n\r\n", false},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\nnext", true},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        RemoteRequest::Reader reader;
        ASSERT_EQ(reader.append(c.bytes), State::complete) << c.bytes.constData();
        // Either sign is enough: bytes that have already come, or a header that promises some.
        EXPECT_EQ(reader.hadBytesAfterHead() || RemoteRequest::announcesBody(reader.head()), c.more)
            << c.bytes.constData();
    }
}
