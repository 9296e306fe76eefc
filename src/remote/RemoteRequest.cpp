#include "remote/RemoteRequest.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace RemoteRequest {
namespace {

constexpr QByteArrayView kHeaderEnd("\r\n\r\n");

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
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

QString decode(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

RequestLine parseRequestLine(const QString& text) {
    const qsizetype lineEnd = text.indexOf(QLatin1String("\r\n"));
    const QString line = lineEnd < 0 ? text : text.left(lineEnd);
    const QStringList pieces = line.split(QLatin1Char(' '));
    if (pieces.size() < 2) {
        return {QStringLiteral("GET"), QStringLiteral("/")};
    }
    return {pieces[0], pieces[1]};
}

std::optional<QString> presentedToken(const QString& text) {
    const QStringList lines = text.split(QLatin1String("\r\n"));
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("authorization:"), Qt::CaseInsensitive)) {
            continue;
        }
        QString value = trimSpacesAndTabs(line.mid(line.indexOf(QLatin1Char(':')) + 1));
        value.remove(QStringLiteral("Bearer "));
        value.remove(QStringLiteral("bearer "));
        return value;
    }
    return std::nullopt;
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
