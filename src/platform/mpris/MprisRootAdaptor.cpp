#include "platform/mpris/MprisRootAdaptor.h"

MprisRootAdaptor::MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
