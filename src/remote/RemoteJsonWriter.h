#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Compact JSON written straight into bytes, as QJsonDocument writes the same values (its escapes,
// its numbers), without building a document first: every open remote page asks for the status
// several times a second. Keys come out in the order they are written; QJsonDocument sorts them.
class RemoteJsonWriter {
public:
    explicit RemoteJsonWriter(qsizetype reserve = 512);

    void beginObject();
    void endObject();
    void key(QByteArrayView name); // a plain ASCII name
    void value(bool flag);
    void value(qint64 number);
    void value(int number) { value(static_cast<qint64>(number)); }
    // Finite values only: JSON has no NaN or infinity.
    void value(double number);
    void value(const QString& text);

    QByteArray take() { return std::move(bytes_); }

private:
    void separate();
    void appendEscaped(QStringView text);
    void appendEscape(char16_t u);
    void appendUtf8(char32_t c);

    QByteArray bytes_;
    bool afterValue_ = false;
};
