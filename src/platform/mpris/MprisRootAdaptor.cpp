#include "platform/mpris/MprisRootAdaptor.h"

MprisRootAdaptor::MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

QStringList MprisRootAdaptor::supportedMimeTypes() const {
    // Taken from data/velmora.desktop when the build is configured, so the two lists never part.
    static const QStringList types =
        QStringLiteral(VELMORA_DESKTOP_MIME_TYPES).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return types;
}
