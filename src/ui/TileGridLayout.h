#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

// Where the tiles and section headings of a tile grid go, for one width: adaptive columns between a
// minimum and a maximum width, the grid centred in the space left over, rows of one height. Pure
// geometry, in content coordinates (the top-left of the scrolled content is 0, 0).
class TileGridLayout {
public:
    struct Metrics {
        int minimumTileWidth = 180;
        int maximumTileWidth = 220; // 0: no maximum
        int columnSpacing = 16;
        int rowSpacing = 20;
        QMargins margins{16, 16, 16, 16};
        // Extra room on the trailing side when the grid has headings (for a letter index).
        int sectionTrailingPadding = 20;
        // Space above every heading but the first.
        int sectionTopPadding = 12;
    };
    // One run of tiles, under a full-width heading unless the heading is empty.
    struct Section {
        QString header;
        int count = 0;
    };

    // As many columns of at least the minimum width as fit, at least one.
    static int columnCount(int availableWidth, const Metrics& metrics);
    // The width each of `columns` columns gets, capped at the maximum.
    static int tileWidth(int availableWidth, int columns, const Metrics& metrics);

    void setMetrics(const Metrics& metrics) { metrics_ = metrics; }
    const Metrics& metrics() const { return metrics_; }
    // `tileHeight` is the height of a tile of the computed width.
    void layOut(const QList<Section>& sections, int viewportWidth, int headerHeight,
                const std::function<int(int tileWidth)>& tileHeight);
    // One row of fixed-width tiles, scrolling sideways.
    void layOutRow(int count, int tileWidth, int tileHeight);

    bool hasHeaders() const { return hasHeaders_; }
    int columns() const { return columns_; }
    int tileWidth() const { return tileWidth_; }
    int tileHeight() const { return tileHeight_; }
    QSize contentSize() const { return contentSize_; }
    int itemCount() const { return itemCount_; }
    int sectionCount() const { return int(sections_.size()); }

    QRect tileRect(int index) const;
    // Empty for a section without a heading.
    QRect headerRect(int section) const;
    // The top of a section's heading, or of its first row without one.
    int sectionTop(int section) const;
    int sectionOf(int index) const;
    // The tile under a content point, if any.
    std::optional<int> indexAt(QPoint point) const;
    // Indices of the tiles that intersect a content rectangle, in order.
    QList<int> indicesIn(const QRect& area) const;

private:
    struct Placed {
        QString header;
        int first = 0; // index of the section's first tile
        int count = 0;
        int top = 0;     // heading top, or first row top
        int rowsTop = 0; // first row top
    };
    int rowsOf(const Placed& placed) const;

    Metrics metrics_;
    QList<Placed> sections_;
    bool hasHeaders_ = false;
    bool singleRow_ = false;
    int columns_ = 1;
    int tileWidth_ = 0;
    int tileHeight_ = 0;
    int headerHeight_ = 0;
    int left_ = 0; // x of the first column
    int itemCount_ = 0;
    QSize contentSize_;
};
