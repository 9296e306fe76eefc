#pragma once

#include <QByteArray>
#include <QString>

// One answer of the remote API, written to the wire by the server.
struct RemoteAPIResponse {
    int statusCode = 200;
    QString contentType;
    QByteArray body;
};
