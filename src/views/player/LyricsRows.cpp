#include "views/player/LyricsRows.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

LyricsRows::LyricsRows(LyricsLook look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    animation_.setDuration(styleDurationMs);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { animate(value.toDouble()); });
}

const LyricsRowStyle& LyricsRows::styleOf(Kind kind) const {
    switch (kind) {
    case Kind::current:
        return look_.current;
    case Kind::before:
        return look_.before;
    case Kind::after:
        break;
    }
    return look_.after;
}

const LyricsRowStyle& LyricsRows::targetStyle(int row) const {
    return styleOf(rowKind(row));
}

QFont LyricsRows::fontOf(const LyricsRowStyle& style) const {
    QFont font = this->font();
    font.setPixelSize(style.pixelSize);
    font.setWeight(style.weight);
    return font;
}

int LyricsRows::measure(const Row& row, int width) const {
    HeightCache& cache = row.heights;
    for (int i = 0; i < HeightCache::size; ++i) {
        if (cache.widths[i] == width) {
            return cache.heights[i];
        }
    }
    const QFontMetrics metrics(fontOf(row.shown));
    const int height =
        metrics.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 2), textFlags, row.text).height();
    cache.widths[cache.next] = width;
    cache.heights[cache.next] = height;
    cache.next = (cache.next + 1) % HeightCache::size;
    return height;
}

void LyricsRows::layoutRow(Row& row) {
    row.heights.clear();
    row.paintedWidth = -1;
    row.textHeight = measure(row, width());
    ++layoutCount_;
}

void LyricsRows::updateTops() {
    tops_.resize(rows_.size());
    int y = look_.verticalInset;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (i > 0) {
            y += look_.spacing;
        }
        tops_[i] = y;
        y += rows_[i].textHeight + 2 * rows_[i].shown.inset;
    }
    const int total = rows_.empty() ? 0 : y + look_.verticalInset;
    if (total != totalHeight_) {
        totalHeight_ = total;
        updateGeometry();
    }
}

void LyricsRows::setLines(const QStringList& texts) {
    animation_.stop();
    animating_.clear();
    rows_.clear();
    rows_.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts) {
        Row row;
        row.text = text;
        row.shown = look_.after;
        row.from = look_.after;
        rows_.push_back(std::move(row));
    }
    laidOutWidth_ = width();
    for (Row& row : rows_) {
        layoutRow(row);
    }
    updateTops();
    update();
}

void LyricsRows::setKinds(const std::vector<Kind>& kinds) {
    finishAnimation();
    const std::size_t n = std::min(kinds.size(), rows_.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (rows_[i].kind != kinds[i]) {
            rows_[i].kind = kinds[i];
            rows_[i].from = rows_[i].shown;
            animating_.push_back(i);
        }
    }
    if (!animating_.empty()) {
        animation_.start();
    }
}

void LyricsRows::animate(double t) {
    // Only what changed is drawn again: the restyled rows, and everything below the first of them
    // when one changed height.
    std::optional<int> resizedFrom;
    for (std::size_t i : animating_) {
        Row& row = rows_[i];
        const LyricsRowStyle next = LyricsRowStyle::between(row.from, styleOf(row.kind), t);
        if (next == row.shown) {
            continue;
        }
        const bool refont = next.pixelSize != row.shown.pixelSize || next.weight != row.shown.weight;
        const bool reinset = next.inset != row.shown.inset;
        row.shown = next;
        if (refont) {
            layoutRow(row);
        }
        if (refont || reinset) {
            resizedFrom = std::min(resizedFrom.value_or(tops_[i]), tops_[i]);
        } else {
            update(rowRect(static_cast<int>(i)));
        }
    }
    if (resizedFrom) {
        updateTops();
        updateFrom(*resizedFrom);
    }
    if (t >= 1) {
        animating_.clear();
    }
}

void LyricsRows::updateFrom(int top) {
    update(QRect(0, top, width(), std::max(height(), totalHeight_) - top));
}

void LyricsRows::finishAnimation() {
    if (animation_.state() == QAbstractAnimation::Running) {
        animation_.stop();
        animate(1.0);
    }
    animating_.clear();
}

int LyricsRows::takeLayoutCount() {
    return std::exchange(layoutCount_, 0);
}

QRect LyricsRows::rowRect(int row) const {
    const Row& r = rows_[static_cast<std::size_t>(row)];
    return QRect(0, tops_[static_cast<std::size_t>(row)], width(), r.textHeight + 2 * r.shown.inset);
}

int LyricsRows::heightForWidth(int width) const {
    if (width == laidOutWidth_ || rows_.empty()) {
        return totalHeight_;
    }
    int y = look_.verticalInset;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        y += (i > 0 ? look_.spacing : 0) + measure(rows_[i], width) + 2 * rows_[i].shown.inset;
    }
    return y + look_.verticalInset;
}

QSize LyricsRows::sizeHint() const {
    return QSize(200, totalHeight_);
}

void LyricsRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() == laidOutWidth_) {
        return;
    }
    laidOutWidth_ = width();
    for (Row& row : rows_) {
        row.textHeight = measure(row, laidOutWidth_); // the font is the same: earlier widths still hold
        ++layoutCount_;
    }
    updateTops();
}

void LyricsRows::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The rows are in order from the top; only those crossing the dirty area are drawn.
    auto first = std::upper_bound(tops_.begin(), tops_.end(), dirty.top());
    std::size_t i = first == tops_.begin() ? 0 : static_cast<std::size_t>(first - tops_.begin() - 1);
    for (; i < rows_.size() && tops_[i] <= dirty.bottom(); ++i) {
        const Row& row = rows_[i];
        const QFont font = fontOf(row.shown);
        if (row.paintedWidth != width()) {
            row.painted.setText(row.text);
            row.painted.setTextFormat(Qt::PlainText);
            row.painted.setTextWidth(width());
            row.painted.prepare(QTransform(), font);
            row.paintedWidth = width();
        }
        painter.setFont(font);
        painter.setPen(row.shown.colour);
        painter.drawStaticText(QPointF(0, tops_[i] + row.shown.inset), row.painted);
    }
}
