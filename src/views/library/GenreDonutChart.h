#pragma once

#include "models/GenreStats.h"

#include <QColor>
#include <QList>
#include <QWidget>

// The statistics page's genre ring: one sector per genre (at most eight), its angle the genre's
// plays, the hole half the outer radius, and a legend of colour and name beside it. Painted by
// hand: a chart library would load three more libraries at every start for this one ring.
class GenreDonutChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxGenres = 8;
    static constexpr int chartHeight = 180;
    static constexpr double holeRatio = 0.5;

    explicit GenreDonutChart(QWidget* parent = nullptr);

    void setGenres(const QList<GenreStats>& genres);
    const QList<GenreStats>& genres() const { return genres_; }
    // The sweep of each sector in degrees, in list order (they add up to 360 when any plays count).
    QList<double> sweeps() const;
    static QColor colorAt(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLegend(QPainter& painter, const QRectF& area);

    QList<GenreStats> genres_;
};
