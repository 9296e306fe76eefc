#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The pieces of one remote-control request, read from the bytes a connection delivered. None of
// them decodes or normalises a path: what the client sent is what the routes see.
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

private:
    QByteArray head_;
    State state_ = State::reading;
};

struct RequestLine {
    QString method;
    QString path;
};

// The bytes as UTF-8; bytes that are not UTF-8 give the empty text.
QString decode(QByteArrayView bytes);
// The first line split at single spaces: its first two pieces; fewer than two give GET of "/".
RequestLine parseRequestLine(const QString& text);
// The value of the first line starting "authorization:" (any case), after its first ":", spaces
// and tabs trimmed, every "Bearer " and then every "bearer " removed; nothing without such a line.
// Only the header lines are searched.
std::optional<QString> presentedToken(const QString& text);
// Equal bytes; the time taken depends on the lengths only, never on where the two differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

} // namespace RemoteRequest
