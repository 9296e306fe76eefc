#pragma once

#include "library/VerificationError.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <cstdint>

// One damaged library track, as the verification found it.
struct VerificationResult {
    QUuid id = QUuid::createUuid();
    std::int64_t trackId = 0;
    QString filePath; // as stored
    QString trackTitle;
    VerificationError errorType = VerificationError::fileNotFound;
    // A missing file under a library folder that is not available right now (an unmounted disk):
    // the file may well come back, so it is removed only on a separate request.
    bool onUnavailableFolder = false;
};

Q_DECLARE_METATYPE(VerificationResult)
