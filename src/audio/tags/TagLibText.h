/*
 * Copies TagLib strings and byte vectors into Qt's own types, so the results do not depend on the
 * TagLib object's lifetime.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <taglib/tbytevector.h>
#include <taglib/tstring.h>

// Conversions between TagLib's text and bytes and Qt's.
class TagLibText {
public:
    static QString toQString(const TagLib::String& text) { return QString::fromStdWString(text.toWString()); }
    static QByteArray toQByteArray(const TagLib::ByteVector& bytes) {
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
};
