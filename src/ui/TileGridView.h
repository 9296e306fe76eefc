#pragma once

#include "ui/TileGridDelegate.h"
#include "ui/TileGridLayout.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <cstdint>
#include <memory>

class QMenu;
class QScrollBar;
class TileArtworkLifecycle;
class QVariantAnimation;

// The grid of album and artist tiles: one virtualised view that paints only the tiles in sight (no
// widget per tile), in adaptive columns with optional full-width section headings. It tracks hover
// (the play button fades in over the hovered picture), the keyboard's current tile, the context
// menu, and the visible range that drives each tile's artwork: a request once a tile has been in
// view for 100 ms, dropped if it leaves first; an answer kept only while the tile still shows what
// it asked for; a tile whose request found nothing is not asked again until told so.
//
// Three placements: a scrolling grid of its own (the albums and artists pages), a grid as tall as
// its content inside another scroll area (the artist and home pages), or one row scrolling sideways.
class TileGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Mode { scrolling, fitContent, row };
    using Metrics = TileGridLayout::Metrics;
    using Section = TileGridLayout::Section;
    static constexpr int artworkSettleMs = 100; // see TileArtworkLifecycle::settleMs
    static constexpr int scrollAnimationMs = 200;
    static constexpr int hoverAnimationMs = 150;

    explicit TileGridView(QWidget* parent = nullptr);
    ~TileGridView() override;

    // Not owned; the delegate must outlive the grid or be cleared first.
    void setDelegate(TileGridDelegate* delegate);
    TileGridDelegate* delegate() const { return delegate_; }
    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    void setMetrics(const Metrics& metrics);
    const Metrics& metrics() const { return layout_.metrics(); }
    // Row mode: every tile this wide.
    void setRowTileWidth(int width);

    // The list changed: sections with headings, or one run without (setItemCount). Pictures and the
    // memory of missing ones stay with their keys; the scroll position is kept where it can be.
    void setSections(const QList<Section>& sections);
    void setItemCount(int count);
    int itemCount() const { return layout_.itemCount(); }
    int sectionCount() const { return int(sections_.size()); }
    QString sectionHeader(int section) const { return sections_.value(section).header; }
    const TileGridLayout& gridLayout() const { return layout_; }

    // Geometry in viewport coordinates.
    QRect tileRect(int index) const;
    QRect headerRect(int section) const;
    int indexAt(const QPoint& viewportPoint) const; // -1 for none
    // Lands the section's heading (or first row) at the top of the viewport, in a 0.2 s ease-out.
    void scrollToSection(int section, bool animated = true);
    bool isScrollAnimating() const;
    void ensureTileVisible(int index);
    // Tiles intersecting the visible part of the viewport, in order.
    QList<int> visibleIndices() const;

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    int hoveredIndex() const { return hovered_; }
    double hoverProgress() const { return hoverProgress_; }

    // The menu of a tile, filled by the delegate (what a right click shows).
    std::unique_ptr<QMenu> makeContextMenu(int index);

    // The picture of this key is stale: it goes, and a tile showing it asks again.
    void reloadArtwork(std::int64_t key);
    // The library changed: every key whose request found nothing may ask again.
    void forgetMissingArtwork();
    bool hasArtwork(std::int64_t key) const;
    bool isArtworkMissing(std::int64_t key) const;
    // The requests made so far (for tests and benchmarks).
    std::int64_t artworkRequestCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    int layoutWidth() const;
    void updateScrollBars();
    QPoint contentOffset() const;
    QRect visibleContentRect() const;
    void paintHeaders(QPainter& painter, const QRect& content);
    void paintTiles(QPainter& painter, const QRect& content);
    const QPixmap* pictureFor(int index, const QSize& size);
    void setHovered(int index);
    void updateHoverAt(const QPoint& viewportPoint);
    int playButtonAt(const QPoint& viewportPoint) const;
    void moveCurrent(int delta);
    // The tile in the next row up (-1) or down (1) nearest below or above the current one.
    int verticalNeighbour(int direction) const;
    void showContextMenu(int index, const QPoint& globalPos);
    void followAncestorScrolling();

    void scheduleVisibilityUpdate();
    void updateVisibility();

    TileGridDelegate* delegate_ = nullptr;
    Mode mode_ = Mode::scrolling;
    int rowTileWidth_ = 170;
    QList<Section> sections_;
    TileGridLayout layout_;
    int current_ = -1;
    int hovered_ = -1;
    int pressed_ = -1;
    bool pressedOnPlay_ = false;
    double hoverProgress_ = 0;
    QVariantAnimation* hoverAnimation_;
    QVariantAnimation* scrollAnimation_;

    TileArtworkLifecycle* artwork_;
    QPointer<QScrollBar> ancestorVertical_;
    QPointer<QScrollBar> ancestorHorizontal_;
};
