#include "remote/RemoteRequest.h"

#include <QStringDecoder>

#include <algorithm>

namespace RemoteRequest {
namespace {

constexpr QByteArrayView kHeaderEnd("\r\n\r\n");
constexpr QByteArrayView kLineEnd("\r\n");
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

QByteArrayView trimSpacesAndTabs(QByteArrayView text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.isEmpty() && blank(text.front())) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && blank(text.back())) {
        text.chop(1);
    }
    return text;
}

// How many of the last bytes could be the start of the end of the head.
qsizetype partialEnd(const QByteArray& bytes) {
    for (qsizetype length = kHeaderEnd.size() - 1; length > 0; --length) {
        if (bytes.endsWith(kHeaderEnd.first(length))) {
            return length;
        }
    }
    return 0;
}

// ASCII letters compared without case: the names looked for are ASCII, and no other character
// folds to one of their letters.
bool startsWithIgnoringCase(QByteArrayView text, QByteArrayView prefix) {
    return text.size() >= prefix.size() &&
           text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Where `word` (ASCII, any case) next begins in `text` at or after `from`; -1 when nowhere.
qsizetype indexOfIgnoringCase(QByteArrayView text, QByteArrayView word, qsizetype from) {
    for (qsizetype at = from; at + word.size() <= text.size(); ++at) {
        if (startsWithIgnoringCase(text.sliced(at), word)) {
            return at;
        }
    }
    return -1;
}

// Every occurrence of `word` (any case) taken out, each found in what is left of the original text.
QByteArray removeAllIgnoringCase(QByteArrayView text, QByteArrayView word) {
    QByteArray result;
    result.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype at = 0; (at = indexOfIgnoringCase(text, word, from)) >= 0; from = at + word.size()) {
        result.append(text.sliced(from, at - from));
    }
    result.append(text.sliced(from));
    return result;
}

// The value after the first ":" of the first header line whose name is `name` (any case).
std::optional<QByteArrayView> headerValue(QByteArrayView text, QByteArrayView nameWithColon) {
    qsizetype start = 0;
    while (start <= text.size()) {
        const qsizetype end = text.indexOf(kLineEnd, start);
        const QByteArrayView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        if (startsWithIgnoringCase(line, nameWithColon)) {
            return line.sliced(line.indexOf(':') + 1);
        }
        if (end < 0) {
            break;
        }
        start = end + kLineEnd.size();
    }
    return std::nullopt;
}

} // namespace

Reader::State Reader::append(QByteArrayView bytes) {
    if (state_ != State::reading) {
        return state_;
    }
    // The end may straddle two deliveries: look from three bytes before the new ones.
    const qsizetype from = std::max<qsizetype>(0, head_.size() - (kHeaderEnd.size() - 1));
    head_.append(bytes);
    const qsizetype end = head_.indexOf(kHeaderEnd, from);
    // The cap holds wherever the end is found; before it, only bytes that begin the end may not count.
    const qsizetype headSize = end >= 0 ? end : head_.size() - partialEnd(head_);
    if (headSize > kMaxHeaderBytes) {
        head_.clear();
        state_ = State::tooLarge;
    } else if (end >= 0) {
        bytesAfterHead_ = head_.size() > end + kHeaderEnd.size();
        head_.truncate(end);
        state_ = State::complete;
    }
    return state_;
}

Reader::State Reader::finish() {
    if (state_ == State::reading) {
        state_ = head_.size() > kMaxHeaderBytes ? State::tooLarge : State::complete;
    }
    return state_;
}

QByteArrayView text(QByteArrayView head) {
    if (!head.isValidUtf8()) {
        return {};
    }
    // As a UTF-8 decoder reads it: one leading byte-order mark is not part of the text.
    return head.startsWith(kByteOrderMark) ? head.sliced(kByteOrderMark.size()) : head;
}

QString toString(QByteArrayView piece) {
    if (!piece.startsWith(kByteOrderMark)) {
        return QString::fromUtf8(piece);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(piece);
}

RequestLine parseRequestLine(QByteArrayView text) {
    const qsizetype lineEnd = text.indexOf(kLineEnd);
    const QByteArrayView line = lineEnd < 0 ? text : text.first(lineEnd);
    const qsizetype firstSpace = line.indexOf(' ');
    if (firstSpace < 0) {
        return {"GET", "/"};
    }
    const qsizetype secondSpace = line.indexOf(' ', firstSpace + 1);
    const qsizetype pathEnd = secondSpace < 0 ? line.size() : secondSpace;
    return {line.first(firstSpace), line.sliced(firstSpace + 1, pathEnd - firstSpace - 1)};
}

std::optional<QByteArray> presentedToken(QByteArrayView text) {
    const std::optional<QByteArrayView> value = headerValue(text, "authorization:");
    if (!value) {
        return std::nullopt;
    }
    // An authentication scheme's name has no case (RFC 7235): every "bearer " in any case goes, and
    // then every one that the first removal joined together.
    const QByteArray once = removeAllIgnoringCase(trimSpacesAndTabs(*value), "bearer ");
    return removeAllIgnoringCase(once, "bearer ");
}

bool announcesBody(QByteArrayView text) {
    if (headerValue(text, "transfer-encoding:")) {
        return true;
    }
    const std::optional<QByteArrayView> length = headerValue(text, "content-length:");
    return length && trimSpacesAndTabs(*length) != "0";
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) {
    const qsizetype length = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

} // namespace RemoteRequest
