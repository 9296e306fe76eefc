#pragma once

#include "app/AppServices.h"
#include "metadata/ArtworkManager.h"
#include "models/Album.h"
#include "models/Artist.h"
#include "ui/AsyncDelivery.h"

#include <QWidget>

#include <memory>

#include <cstdint>
#include <optional>

class QMenu;
class AlbumSongsView;
class DetailHeader;
class QLabel;
class QPushButton;
class Toast;
struct Notification;

// The page of one album: its header (cover, title, artist, year, counts, the play and queue
// buttons) over the album's track list, with a short confirmation over the bottom after a queue
// action. Pushed over the routed page. Main thread.
class AlbumDetailView : public QWidget {
    Q_OBJECT
public:
    AlbumDetailView(const AppServices& services, const Album& album, QWidget* parent = nullptr);
    ~AlbumDetailView() override;
    // The cover's menu: "Choose Artwork...".
    std::unique_ptr<QMenu> makeCoverMenu();

    const Album& album() const { return album_; }
    // The album artist's row once it has been read; the name is a link while it is there.
    const std::optional<Artist>& artist() const { return artist_; }
    // "[year •] N track(s) • duration", each a text of its own.
    static QStringList infoTexts(const Album& album);

    DetailHeader* header() const { return header_; }
    AlbumSongsView* songs() const { return songs_; }
    QPushButton* artistLink() const { return artistLink_; }
    QLabel* artistLabel() const { return artistLabel_; }
    Toast* toast() const { return toast_; }

    // On every appearance: asks for the cover and reads the artist row in the background.
    void loadDetails();
    void playAlbum();
    void shuffleAlbum();
    void addAlbumToQueue();
    void playAlbumNext();

Q_SIGNALS:
    // The artist row has been read and applied (it may be none).
    void artistApplied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reloadAlbum();
    void handleArtworkDidChange(const Notification& notification);
    void requestArtwork();
    void applyArtwork(const ArtworkManager::ArtworkResult& result);
    void resolveArtist();
    void applyArtist(std::optional<Artist> artist);
    void showAlbum();
    QList<Track> readTracks() const;
    void openArtist();

    AppServices services_;
    Album album_;
    std::optional<Artist> artist_;
    DetailHeader* header_;
    QLabel* artistLabel_;
    QPushButton* artistLink_;
    AlbumSongsView* songs_;
    Toast* toast_;
    AsyncDelivery artistLoad_{this};
    // Only the newest cover request may set the cover: a re-request after new artwork was chosen
    // must not be overtaken by the old answer.
    std::uint64_t artworkGeneration_ = 0;
};
