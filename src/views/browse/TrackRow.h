#pragma once

#include "app/AppServices.h"
#include "models/Track.h"

#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QToolButton;

// A numbered row for one track: number, title and album, duration and a play button. A double
// click plays it too; its menu plays, queues, marks as favourite, adds to a playlist, edits the tags
// and shows the file. Every action concerns this one track only.
class TrackRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int numberWidth = 30;
    // Where the text begins: the margin, the number and the gap after it (dividers line up with it).
    static constexpr int textInset = 54;

    TrackRow(const AppServices& services, const Track& track, int index, QWidget* parent = nullptr);

    const Track& track() const { return track_; }
    int index() const { return index_; }
    QToolButton* playButton() const { return play_; }

    // The row's context menu as it would open now; the caller owns it.
    QMenu* buildMenu(QWidget* parent);

    // The tag editor is shown while this holds the row's track (the editor itself comes later).
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void closeEditor();

Q_SIGNALS:
    void tracksToEditChanged();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void playNow();
    void addPlaylistItems(QMenu* submenu);

    AppServices services_;
    Track track_;
    int index_;
    QToolButton* play_;
    std::optional<QList<Track>> tracksToEdit_;
};
