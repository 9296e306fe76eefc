#pragma once

#include "models/Track.h"
#include "playback/LyricsError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class DispatchQueue;

// Lyrics for the now-playing displays: memory cache, then the "LyricsCache" folder, then the LRCLIB
// service, then the lyrics stored with the track.
class LyricsManager {
public:
    using LyricsResult = std::variant<QString, LyricsError>;
    using Completion = std::function<void(const LyricsResult&)>;

    static LyricsManager& shared();
    LyricsManager();
    ~LyricsManager();

    // Returns at once; the completion runs exactly once, later, on the main queue.
    void fetchLyrics(const Track& track, Completion completion);
    void clearCache();

    static QString cacheKey(const QString& title, const std::optional<QString>& artist);
    // The key encoded so that only letters, marks and digits stay: no key can name a path outside
    // the cache folder.
    static QString cacheFileName(const QString& key);
    static std::optional<QString> parseResponse(const QByteArray& body);

private:
    void lookUp(const QString& title, const QString& artist, const std::optional<QString>& ownLyrics,
                Completion completion);
    void askService(const QString& key, const QString& title, const QString& artist,
                    const std::optional<QString>& ownLyrics, Completion completion);
    std::optional<QString> loadCachedLyrics(const QString& key) const;
    QString cacheFilePath(const QString& key) const;
    static void deliver(const Completion& completion, const LyricsResult& result);

    std::unique_ptr<DispatchQueue> lyricsQueue_;
    mutable std::mutex cacheLock_;
    QHash<QString, QString> memoryCache_;
};
