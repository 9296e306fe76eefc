#pragma once

#include "views/player/LyricsLook.h"

#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

// The timed lines of a lyrics view, drawn by one widget: each row is laid out once for the width
// and again only when its own style changes, so a position update costs the rows it restyles.
class LyricsRows : public QWidget {
    Q_OBJECT
public:
    enum class Kind { current, before, after };
    static constexpr int styleDurationMs = 300;

    explicit LyricsRows(LyricsLook look, QWidget* parent = nullptr);

    // New lines, every row shown as a line to come.
    void setLines(const QStringList& texts);
    // Restyles the rows whose kind differs from `kinds` (animated) and leaves the others alone.
    void setKinds(const std::vector<Kind>& kinds);

    int rowCount() const { return static_cast<int>(rows_.size()); }
    QString rowText(int row) const { return rows_[static_cast<std::size_t>(row)].text; }
    Kind rowKind(int row) const { return rows_[static_cast<std::size_t>(row)].kind; }
    // The style a row settles on (the animation may still be on its way there).
    const LyricsRowStyle& targetStyle(int row) const;
    // The row's place in this widget's coordinates.
    QRect rowRect(int row) const;
    // How many rows were laid out since the last call: what a position update cost.
    int takeLayoutCount();
    // Ends a running style animation at once.
    void finishAnimation();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QString text;
        Kind kind = Kind::after;
        LyricsRowStyle from;
        LyricsRowStyle shown;
        int textHeight = 0;
    };

    const LyricsRowStyle& styleOf(Kind kind) const;
    QFont fontOf(const LyricsRowStyle& style) const;
    int measure(const Row& row, int width) const;
    void layoutRow(Row& row);
    void updateTops();
    void animate(double t);

    LyricsLook look_;
    std::vector<Row> rows_;
    std::vector<int> tops_;
    std::vector<std::size_t> animating_;
    QVariantAnimation animation_;
    int laidOutWidth_ = -1;
    int totalHeight_ = 0;
    int layoutCount_ = 0;
};
