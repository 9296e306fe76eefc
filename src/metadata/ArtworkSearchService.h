#pragma once

#include "metadata/ArtworkOption.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DatabaseManager;
class MusicBrainzSpacer;

// Gathers candidate pictures for one album at once from its folder, the Cover Art Archive (through a
// MusicBrainz release search, spaced with every other MusicBrainz request) and iTunes Search. Keeps
// nothing and writes nothing.
class ArtworkSearchService {
public:
    using Completion = std::function<void(const QList<ArtworkOption>& options, bool networkFailed)>;

    explicit ArtworkSearchService(DatabaseManager& db);
    ArtworkSearchService(DatabaseManager& db, MusicBrainzSpacer& spacer);
    ~ArtworkSearchService();
    ArtworkSearchService(const ArtworkSearchService&) = delete;
    ArtworkSearchService& operator=(const ArtworkSearchService&) = delete;

    // Main thread; the completion runs once, on the main queue, when all three branches are done.
    void search(const QString& albumTitle, const std::optional<QString>& artistName, Completion completion);

    // The image files of the album's folder, decoded with a grid-sized copy. Off the main thread.
    static QList<ArtworkOption> findLocalImages(DatabaseManager& db, const QString& albumTitle,
                                                const std::optional<QString>& artistName);
    static QList<ArtworkOption> parseCoverArtArchiveListing(const QByteArray& body);
    // The options and whether the request failed at the transport level.
    static std::pair<QList<ArtworkOption>, bool> parseITunesResults(const Result<HttpResponse>& reply);
    // The largest side of the copies the grid paints.
    static constexpr int kThumbnailSize = 360;

private:
    struct Search;
    void searchCoverArtArchive(const QString& albumTitle, const std::optional<QString>& artistName,
                               const std::shared_ptr<Search>& search);
    static void searchITunes(const QString& albumTitle, const std::optional<QString>& artistName,
                             const std::shared_ptr<Search>& search);

    DatabaseManager& db_;
    MusicBrainzSpacer& spacer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // branches hold it weakly
    std::atomic<bool> warnedContact_{false};
};
