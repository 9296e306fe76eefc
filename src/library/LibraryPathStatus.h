#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// The published state of one library folder, as the settings window shows it.
struct LibraryPathStatus {
    struct ScanState {
        enum class Kind { scanning, complete, idle, unavailable };
        Kind kind = Kind::idle;
        std::int64_t processed = 0;  // scanning: entries taken so far
        std::int64_t total = 0;      // scanning: always 0, the walk does not count ahead
        std::int64_t trackCount = 0; // complete: the library's tracks below the folder

        static ScanState scanning(std::int64_t processed, std::int64_t total) {
            return {Kind::scanning, processed, total, 0};
        }
        static ScanState complete(std::int64_t trackCount) { return {Kind::complete, 0, 0, trackCount}; }
        static ScanState idle() { return {}; }
        static ScanState unavailable() { return {Kind::unavailable, 0, 0, 0}; }
        bool operator==(const ScanState&) const = default;
    };

    static inline const QString unavailableText = QStringLiteral("Unavailable \u2014 volume not mounted");

    QString id;
    QString path;
    bool isAvailable = false;
    bool isNetworkVolume = false;
    ScanState scanState;
};

Q_DECLARE_METATYPE(LibraryPathStatus)
