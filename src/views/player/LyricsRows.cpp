/*
 * Draws lyric lines from cached heights and positions. setLines() replaces and measures the rows;
 * setKinds() notes which rows change and starts the animation, whose ticks reach animate(), where
 * styles are blended and resized rows measured again. updateTops() must follow each change of
 * height or inset, because painting and rowRect() read tops_. The text heights hold for
 * laidOutWidth_ only.
 */
#include "views/player/LyricsRows.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// Shared by measuring and drawing, so that text wraps into the height reserved for it.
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
    const QFontMetrics metrics(fontOf(row.shown));
    // The height is practically unlimited, so only the width makes text wrap; half of INT_MAX
    // leaves room for additions to the rectangle's edges.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 2), textFlags, row.text).height();
}

void LyricsRows::layoutRow(Row& row) {
    row.textHeight = measure(row, width());
    ++layoutCount_;
}

// Two rows with text 20 high, inset 1, spacing 6 and vertical inset 8 get tops 8 and 36 and a
// total of 66. The parent layout is told only when the total changes.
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
    // The indices in animating_ refer to the old rows, so they have to go before the rows do.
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

// The running change is settled first, so each new one starts from a finished style. Surplus kinds
// are ignored, and rows without an entry keep theirs.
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
    for (std::size_t i : animating_) {
        Row& row = rows_[i];
        const LyricsRowStyle next = LyricsRowStyle::between(row.from, styleOf(row.kind), t);
        // Colour and inset do not affect how text wraps, so they need no new measurement;
        // updateTops() accounts for the inset.
        const bool resized = next.pixelSize != row.shown.pixelSize || next.weight != row.shown.weight;
        row.shown = next;
        if (resized) {
            layoutRow(row);
        }
    }
    updateTops();
    update();
    if (t >= 1) {
        animating_.clear();
    }
}

void LyricsRows::finishAnimation() {
    // stop() leaves the styles where the last tick put them, so the final step is applied by hand.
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

// Another width is measured afresh without touching the cached heights or the layout count.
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
    // A change of height alone does not alter the wrapping.
    if (width() == laidOutWidth_) {
        return;
    }
    laidOutWidth_ = width();
    for (Row& row : rows_) {
        layoutRow(row);
    }
    updateTops();
}

void LyricsRows::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The rows are in order from the top; only those crossing the dirty area are drawn.
    auto first = std::upper_bound(tops_.begin(), tops_.end(), dirty.top());
    // Steps back one row, since the row before the first later top may reach into the dirty area:
    // with tops 8, 36 and 64 and a dirty top of 40, drawing starts at index 1.
    std::size_t i = first == tops_.begin() ? 0 : static_cast<std::size_t>(first - tops_.begin() - 1);
    for (; i < rows_.size() && tops_[i] <= dirty.bottom(); ++i) {
        const Row& row = rows_[i];
        painter.setFont(fontOf(row.shown));
        painter.setPen(row.shown.colour);
        const QRect text(0, tops_[i] + row.shown.inset, width(), row.textHeight);
        painter.drawText(text, textFlags, row.text);
    }
}
