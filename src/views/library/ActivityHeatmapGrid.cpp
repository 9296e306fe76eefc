/*
 * Turns a list of daily play counts into a scrolling grid of week columns beside fixed weekday
 * labels. setActivity() keeps a count per date, the largest count and the end date, and those
 * three are what day(), levelOf() and tooltipOf() answer from. The column and row arithmetic hangs
 * on the Sunday of the week that holds the end date, so a new end date shifts the whole grid. The
 * static helpers hold the rules for shades, colours and texts and depend only on their arguments.
 */
#include "views/library/ActivityHeatmapGrid.h"

#include "ui/Theme.h"
#include "views/library/HeatmapCells.h"

#include <QHBoxLayout>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

ActivityHeatmapGrid::ActivityHeatmapGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ActivityHeatmapGrid"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignTop);
    labels_ = new QWidget(this);
    auto* column = new QVBoxLayout(labels_);
    column->setContentsMargins(0, 1, 0, 1);
    QFont small = font();
    small.setPixelSize(9);
    // All seven rows get a label, even those whose dayLabel() is empty, so that Mon, Wed and Fri
    // line up with rows 1, 3 and 5 of the cells.
    for (int d = 0; d < 7; ++d) {
        auto* label = new QLabel(dayLabel(d), labels_);
        label->setFont(small);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Theme::useTertiaryText(label);
        column->addWidget(label);
    }
    row->addWidget(labels_, 0, Qt::AlignTop);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    cells_ = new HeatmapCells(*this, scroll_);
    scroll_->setWidget(cells_);
    scroll_->setAccessibleName(QStringLiteral("Daily Activity"));
    // Narrower than the year, the grid shows its latest weeks: cut at the leading edge it would hide
    // today and every recent play.
    QScrollBar* weeks = scroll_->horizontalScrollBar();
    // The range changes on layout and on resizing, so the jump to the end is repeated whenever the
    // scrollable width changes. The bar is its own context object, which ends the connection with
    // it.
    connect(weeks, &QScrollBar::rangeChanged, weeks, [weeks](int, int maximum) { weeks->setValue(maximum); });
    row->addWidget(scroll_, 1, Qt::AlignTop);
    // Has to come last: it uses labels_, cells_, scroll_ and the row layout, which the lines above
    // create.
    setCellGeometry(Geometry{});
}

void ActivityHeatmapGrid::setCellGeometry(const Geometry& geometry) {
    geometry_ = geometry;
    auto* column = static_cast<QVBoxLayout*>(labels_->layout());
    column->setSpacing(geometry.cellSpacing);
    for (QLabel* label : labels_->findChildren<QLabel*>()) {
        label->setFixedHeight(geometry.cellSize);
    }
    layout()->setSpacing(geometry.cellSpacing);
    cells_->setFixedSize(cells_->sizeHint());
    scroll_->setFixedHeight(cells_->height());
    // No wider than the cells, so no blank strip can open to the right of the current week.
    scroll_->setMaximumWidth(cells_->width());
    // Taking the smaller of the two keeps the minimum from exceeding the maximum when the grid has
    // only a few weeks.
    scroll_->setMinimumWidth(qMin(cells_->width(), 200));
    updateGeometry();
    update();
}

void ActivityHeatmapGrid::setActivity(const QList<DailyPlayCount>& dailyActivity, const QDate& endDate) {
    countsByDay_.clear();
    // Starting at 1 keeps the maximum usable as a divisor when the list is empty or holds only
    // zeros.
    maxCount_ = 1;
    for (const DailyPlayCount& entry : dailyActivity) {
        countsByDay_.insert(entry.date.date(), entry.count); // a later entry for the same day wins
        maxCount_ = std::max(maxCount_, entry.count);
    }
    today_ = endDate;
    cells_->update();
}

QSize ActivityHeatmapGrid::gridSize() const {
    const Geometry& g = geometry_;
    // There is one gap fewer than there are cells. The default geometry gives 53 * 11 + 52 * 3 =
    // 739 by 7 * 11 + 6 * 3 = 95 pixels.
    return {g.weeks * g.cellSize + (g.weeks - 1) * g.cellSpacing, 7 * g.cellSize + 6 * g.cellSpacing};
}

QSize ActivityHeatmapGrid::sizeHint() const {
    const QSize cells = cells_->sizeHint();
    return {labels_->sizeHint().width() + geometry_.cellSpacing + cells.width(),
            std::max(labels_->sizeHint().height(), cells.height())};
}

QDate ActivityHeatmapGrid::weekStart(const QDate& day) {
    // A Wednesday (3) goes back three days; a Sunday (7 % 7 = 0) stays where it is.
    return day.addDays(-(day.dayOfWeek() % 7)); // Qt counts Monday 1 … Sunday 7
}

QDate ActivityHeatmapGrid::day(int week, int weekday) const {
    // The last column is the week of the end date, so with 53 weeks column 0 starts 52 * 7 = 364
    // days before that week's Sunday.
    const QDate gridStart = weekStart(today_).addDays(-7 * (geometry_.weeks - 1));
    return gridStart.addDays(7 * week + weekday);
}

int ActivityHeatmapGrid::levelOf(const QDate& day) const {
    if (day > today_) {
        return -1;
    }
    // A day without an entry counts as 0 plays and so gets level 0, unlike a later day, which gets
    // -1.
    return level(countsByDay_.value(day, 0), maxCount_);
}

QString ActivityHeatmapGrid::tooltipOf(const QDate& day) const {
    if (day > today_) {
        return {};
    }
    return tooltipText(countsByDay_.value(day, 0), day);
}

int ActivityHeatmapGrid::level(std::int64_t count, std::int64_t maxCount) {
    if (count < 1) {
        return 0;
    }
    // With a maximum of 8, 1 play gives 0.125 and level 1, 2 plays give 0.25 and level 2, 4 give
    // level 3 and 6 give level 4.
    const double ratio = double(count) / double(std::max<std::int64_t>(maxCount, 1));
    if (ratio < 0.25) {
        return 1;
    }
    if (ratio < 0.5) {
        return 2;
    }
    return ratio < 0.75 ? 3 : 4;
}

QColor ActivityHeatmapGrid::levelColor(int level, const QPalette& palette) {
    // The -1 of a later day also ends up here and gets a visible tint, so a caller that wants such
    // days clear must test for -1 first.
    if (level < 1 || level > 4) {
        return Theme::withOpacity(Theme::secondary(palette), 0.12);
    }
    // Opacity rises in quarters, from 0.25 at level 1 to fully opaque at level 4.
    return Theme::withOpacity(Theme::accent(palette), 0.25 * level);
}

QString ActivityHeatmapGrid::dayLabel(int weekday) {
    switch (weekday) {
    case 1:
        return QStringLiteral("Mon");
    case 3:
        return QStringLiteral("Wed");
    case 5:
        return QStringLiteral("Fri");
    default:
        return {};
    }
}

QString ActivityHeatmapGrid::tooltipText(std::int64_t count, const QDate& day, const QLocale& locale) {
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" play on ") : QStringLiteral(" plays on ")) +
           mediumDate(day, locale);
}

QString ActivityHeatmapGrid::mediumDate(const QDate& day, const QLocale& locale) {
    // The short format says in which order the locale writes day, month and year.
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    const QString month = locale.monthName(day.month(), QLocale::ShortFormat);
    const QString dayText = QString::number(day.day());
    const QString year = QString::number(day.year());
    // Only the order of the first d, M and y matters. "M/d/yy" puts the month first, "dd/MM/yyyy"
    // the day, and "yyyy-MM-dd" gives "2025 Jan 5". A letter that is not found yields -1, which
    // the >= 0 tests keep from passing as the earliest position.
    const qsizetype dayAt = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype monthAt = shortFormat.indexOf(QLatin1Char('M'));
    const qsizetype yearAt = shortFormat.indexOf(QLatin1Char('y'));
    if (yearAt >= 0 && yearAt < monthAt && yearAt < dayAt) {
        return year + QLatin1Char(' ') + month + QLatin1Char(' ') + dayText;
    }
    if (monthAt >= 0 && monthAt < dayAt) {
        return month + QLatin1Char(' ') + dayText + QStringLiteral(", ") + year;
    }
    return dayText + QLatin1Char(' ') + month + QLatin1Char(' ') + year;
}
