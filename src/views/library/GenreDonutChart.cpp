/*
 * Paints a ring of genre shares with a legend to its right. setGenres stores the list and asks for
 * a repaint; paintEvent turns the stored play counts into angles through sweeps and hands the
 * remaining width to paintLegend. Sectors and legend rows are tied together by list index alone,
 * which also picks the colour, so the angles must keep one entry per genre.
 */
#include "views/library/GenreDonutChart.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

GenreDonutChart::GenreDonutChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("genreChart"));
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Top Genres chart"));
}

void GenreDonutChart::setGenres(const QList<GenreStats>& genres) {
    // Genres past the limit are dropped here, so the shares are relative to the genres shown, not
    // to all plays.
    genres_ = genres.mid(0, maxGenres);
    QStringList parts;
    for (const GenreStats& genre : genres_) {
        parts << genre.name + QStringLiteral(": ") + QString::number(genre.playCount) +
                     QStringLiteral(" plays");
    }
    // Screen readers get the numbers as text, such as "Rock: 12 plays, Jazz: 5 plays".
    setAccessibleDescription(parts.join(QStringLiteral(", ")));
    update();
}

QList<double> GenreDonutChart::sweeps() const {
    double total = 0;
    for (const GenreStats& genre : genres_) {
        // A negative count is treated as zero, here and below, so the shares still add up.
        total += double(std::max<std::int64_t>(genre.playCount, 0));
    }
    QList<double> result;
    for (const GenreStats& genre : genres_) {
        // Counts of 30, 10 and 0 give 270, 90 and 0 degrees. Without any plays every angle is 0,
        // which avoids dividing by zero.
        result << (total > 0 ? 360.0 * double(std::max<std::int64_t>(genre.playCount, 0)) / total : 0.0);
    }
    return result;
}

QColor GenreDonutChart::colorAt(int index) {
    // A categorical palette of well-separated hues, in the order charts usually hand them out.
    static const std::array<QColor, maxGenres> palette = {QColor(0x1f, 0x77, 0xd4), QColor(0x34, 0xa8, 0x53),
                                                          QColor(0xf2, 0x8c, 0x28), QColor(0x9b, 0x59, 0xd0),
                                                          QColor(0xe0, 0x3e, 0x52), QColor(0x2a, 0xb7, 0xb0),
                                                          QColor(0xe8, 0x6e, 0xb8), QColor(0xc9, 0xa2, 0x27)};
    // The modulo wraps the index, so 8 gets the first colour again.
    return palette[std::size_t(index) % palette.size()];
}

QSize GenreDonutChart::sizeHint() const {
    return {360, chartHeight};
}

void GenreDonutChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves a margin of 4 on each side: at height 180 the outer radius is 86, the centre is at
    // 90, 90 and the hole's radius is 43.
    const qreal outer = (height() - 8) / 2.0;
    const QPointF centre(outer + 4, height() / 2.0);
    const QRectF outerRect(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const qreal inner = outer * holeRatio;
    const QRectF innerRect(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    const QList<double> angles = sweeps();
    double start = 90; // from twelve o'clock, clockwise
    for (int i = 0; i < angles.size(); ++i) {
        if (angles[i] <= 0) {
            // An empty sector is skipped without renumbering, so later genres keep the colours of
            // their legend rows.
            continue;
        }
        QPainterPath sector;
        sector.arcMoveTo(outerRect, start);
        // Qt counts angles counter-clockwise, so the negative sweep runs clockwise along the outer
        // edge. The next arc joins the inner edge with a straight line and runs back, and closing
        // the path draws the other side.
        sector.arcTo(outerRect, start, -angles[i]);
        sector.arcTo(innerRect, start - angles[i], angles[i]);
        sector.closeSubpath();
        painter.fillPath(sector, colorAt(i));
        start -= angles[i];
    }
    paintLegend(painter, QRectF(outerRect.right() + 24, 0, width() - outerRect.right() - 24, height()));
}

void GenreDonutChart::paintLegend(QPainter& painter, const QRectF& area) {
    painter.setFont(Theme::font(Theme::TextStyle::caption));
    const qreal line = painter.fontMetrics().height() + 4;
    // Centres the block of rows vertically. Genres without plays have a row as well, though no
    // sector.
    qreal y = area.center().y() - line * genres_.size() / 2.0;
    for (int i = 0; i < genres_.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorAt(i));
        painter.drawEllipse(QRectF(area.left(), y + (line - 8) / 2, 8, 8));
        // The dot was drawn without an outline; text needs a pen again.
        painter.setPen(Theme::secondary(palette()));
        // The text starts 14 in: 8 for the dot and 6 of gap.
        const QRectF text(area.left() + 14, y, area.width() - 14, line);
        painter.drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(genres_[i].name, Qt::ElideRight, int(text.width())));
        y += line;
    }
}
