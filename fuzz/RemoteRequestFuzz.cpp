// Any bytes as what a remote-control connection delivers: the first byte sets where the bytes are
// cut into deliveries (its value in bytes, 0 for one delivery), then the head is read as the server
// reads it (request line, bearer token, target, query and every parameter reader). The request line
// and the token read from the bytes must be what a reading of the decoded text finds.
#include "remote/RemoteQuery.h"
#include "remote/RemoteRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void readParameters(const QString& path) {
    const RemoteQuery::Target target = RemoteQuery::splitTarget(path);
    if (target.path.contains(QLatin1Char('?'))) {
        std::abort(); // the route never holds the query's mark
    }
    const QMap<QString, QString> query = RemoteQuery::parseQuery(target.query);
    for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
        (void)RemoteQuery::parseDouble(it.value());
        (void)RemoteQuery::parseFloat(it.value());
        if (const std::optional<std::int64_t> index = RemoteQuery::parseInteger(it.value())) {
            if (QString::number(*index) != it.value() && !it.value().startsWith(QLatin1Char('+')) &&
                !it.value().contains(QLatin1String("-0")) && !it.value().startsWith(QLatin1Char('0'))) {
                std::abort(); // a plain integer reads back as itself
            }
        }
        (void)RemoteQuery::percentDecode(it.value());
    }
}

// The request as text, read the plain way: decoded, split into lines and pieces.
struct TextReading {
    QString method;
    QString path;
    std::optional<QString> token;
};

TextReading readAsText(const QByteArray& head) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    if (decoder.hasError()) {
        text.clear();
    }
    const QStringList lines = text.split(QLatin1String("\r\n"));
    const QStringList pieces = lines.first().split(QLatin1Char(' '));
    TextReading reading{QStringLiteral("GET"), QStringLiteral("/"), std::nullopt};
    if (pieces.size() >= 2) {
        reading.method = pieces[0];
        reading.path = pieces[1];
    }
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("authorization:"), Qt::CaseInsensitive)) {
            QString value = line.mid(line.indexOf(QLatin1Char(':')) + 1);
            while (value.startsWith(QLatin1Char(' ')) || value.startsWith(QLatin1Char('\t'))) {
                value.remove(0, 1);
            }
            while (value.endsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char('\t'))) {
                value.chop(1);
            }
            value.remove(QStringLiteral("bearer "), Qt::CaseInsensitive);
            value.remove(QStringLiteral("bearer "), Qt::CaseInsensitive);
            reading.token = value;
            break;
        }
    }
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    // 0: everything in one delivery, as a large read brings it.
    const std::size_t chunk =
        data[0] == 0 ? std::max<std::size_t>(length, 1) : static_cast<std::size_t>(data[0]);
    RemoteRequest::Reader reader;
    for (std::size_t offset = 0; offset < length && reader.state() == RemoteRequest::Reader::State::reading;
         offset += chunk) {
        const std::size_t piece = std::min(chunk, length - offset);
        reader.append(QByteArrayView(bytes + offset, static_cast<qsizetype>(piece)));
    }
    reader.finish();
    if (reader.state() == RemoteRequest::Reader::State::tooLarge) {
        return 0;
    }
    if (reader.head().contains("\r\n\r\n") || reader.head().size() > RemoteRequest::kMaxHeaderBytes) {
        std::abort(); // the head ends before its blank line, and a longer one is refused
    }
    const QByteArrayView text = RemoteRequest::text(reader.head());
    const RemoteRequest::RequestLine line = RemoteRequest::parseRequestLine(text);
    const std::optional<QByteArray> token = RemoteRequest::presentedToken(text);
    const TextReading expected = readAsText(reader.head());
    if (RemoteRequest::toString(line.method) != expected.method ||
        RemoteRequest::toString(line.path) != expected.path ||
        token.has_value() != expected.token.has_value() ||
        (token && RemoteRequest::toString(*token) != *expected.token)) {
        std::abort();
    }
    if (token) {
        (void)RemoteRequest::constantTimeEquals(*token, "0123456789abcdef0123456789abcdef");
    }
    (void)RemoteRequest::announcesBody(text);
    readParameters(RemoteRequest::toString(line.path));
    return 0;
}
