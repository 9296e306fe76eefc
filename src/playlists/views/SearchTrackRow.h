#pragma once

#include "app/AppServices.h"
#include "models/Track.h"

#include <QWidget>

#include <memory>

class QMenu;
class QToolButton;

// One track of the search results page: a click queues the track while the player plays and plays
// it at once otherwise; the hover button says which; the menu plays, queues, favours, adds to a
// playlist or shows the file. With the keyboard focus, Return or Space does what the click does and
// the menu key opens the menu.
class SearchTrackRow : public QWidget {
    Q_OBJECT
public:
    SearchTrackRow(const Track& track, const AppServices& services, QWidget* parent = nullptr);

    const Track& track() const { return track_; }
    bool isHovered() const { return hovered_; }
    QToolButton* hoverButton() const { return hoverButton_; }

    // Appends the track to the queue while playing; plays it now when paused or stopped.
    void playOrQueue();
    // The row's context menu, as a right click shows it.
    std::unique_ptr<QMenu> makeContextMenu();
    // "music.note" line: "Artist • Album", either alone, or empty.
    static QString detailLine(const Track& track);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool isPlaying() const;
    void setHovered(bool hovered);
    void updateHoverButton();

    Track track_;
    AppServices services_;
    QToolButton* hoverButton_ = nullptr;
    bool hovered_ = false;
    bool pressed_ = false;
};
