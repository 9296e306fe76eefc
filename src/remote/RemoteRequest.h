#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The pieces of one remote-control request, read from the bytes a connection delivered. None of
// them decodes or normalises a path: what the client sent is what the routes see. They work on the
// bytes themselves: every piece they look for is ASCII, so in valid UTF-8 they find what a search of
// the decoded text would find.
namespace RemoteRequest {

// A request is read until its headers end, within this many bytes.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

// Gathers a connection's bytes until the blank line after the headers (or the peer's end of
// sending); more than kMaxHeaderBytes without it is too large.
class Reader {
public:
    enum class State { reading, complete, tooLarge };

    State append(QByteArrayView bytes);
    // The peer sent all it will: what came is the request.
    State finish();
    State state() const { return state_; }
    // The request line and the header lines, without the blank line; any body is dropped.
    const QByteArray& head() const { return head_; }
    // Bytes came after the blank line (a body, or another request).
    bool hadBytesAfterHead() const { return bytesAfterHead_; }

private:
    QByteArray head_;
    State state_ = State::reading;
    bool bytesAfterHead_ = false;
};

struct RequestLine {
    QByteArrayView method;
    QByteArrayView path;
};

// The head as UTF-8 text: without a leading byte-order mark; empty when it is not UTF-8.
QByteArrayView text(QByteArrayView head);
// A piece of that text as a QString; unlike QString::fromUtf8, a byte-order mark at its start stays.
QString toString(QByteArrayView piece);
// The first line split at single spaces: its first two pieces; fewer than two give GET of "/".
RequestLine parseRequestLine(QByteArrayView text);
// The value of the first line starting "authorization:" (any case), after its first ":", spaces
// and tabs trimmed, every "bearer " in any case removed, and then again in what is left; nothing
// without such a line.
std::optional<QByteArray> presentedToken(QByteArrayView text);
// A header line says a body follows (a Content-Length other than 0, or a Transfer-Encoding).
bool announcesBody(QByteArrayView text);
// Equal bytes; the time taken depends on the lengths only, never on where the two differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace RemoteRequest
