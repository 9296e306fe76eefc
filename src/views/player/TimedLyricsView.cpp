/*
 * Shows one text either in a plain label or as styled rows; parseLyrics() makes the choice. A
 * position enters through setCurrentTime(), which stores it, restyles the rows and arms a
 * single-shot timer for the next line. The timeout reads the clock and enters setCurrentTime()
 * again, so the chain runs on until there is nothing left to wait for. A new clock or playing
 * state re-arms the same timer.
 */
#include "views/player/TimedLyricsView.h"

#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// A line is not waited for closer than this: the timer's own slack, and a position read a moment
// before the line's time asks again for what is left.
constexpr int kShortestWaitMs = 1;
} // namespace

TimedLyricsView::TimedLyricsView(LyricsLook look, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    plain_ = PlainText::label(QString(), this);
    plain_->setObjectName(QStringLiteral("plainLyrics"));
    plain_->setWordWrap(true);
    plain_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    plain_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plain_->setFont(look.plainFont);
    PaletteFollower::useTextColour(plain_, look.plainColour);
    plain_->setContentsMargins(0, look.plainInset, 0, look.plainInset);
    // `look` is moved away here, so the label has to take its font, colour and inset from it
    // first.
    rows_ = new LyricsRows(std::move(look), this);
    rows_->setObjectName(QStringLiteral("lyricsRows"));
    layout->addWidget(plain_);
    layout->addWidget(rows_);
    rows_->hide();

    nextLine_.setSingleShot(true);
    // Qt's default coarse timer may be off by about 5 %, which on a long wait would be a visible
    // delay.
    nextLine_.setTimerType(Qt::PreciseTimer);
    connect(&nextLine_, &QTimer::timeout, this, &TimedLyricsView::nextLineDue);
    scroll_.setDuration(scrollDurationMs);
    scroll_.setEasingCurve(QEasingCurve::InOutQuad);
    // With no text yet this shows the empty label and sets parsedOnce_, so a first setLyrics()
    // with an empty string returns early.
    parseLyrics();
}

void TimedLyricsView::setLyrics(const QString& lyrics) {
    if (parsedOnce_ && lyrics == lyrics_) {
        return;
    }
    lyrics_ = lyrics;
    parseLyrics();
}

// The position is stored first, because both calls after it read currentTime_.
void TimedLyricsView::setCurrentTime(double seconds) {
    currentTime_ = seconds;
    applyCurrentLine();
    waitForNextLine();
}

void TimedLyricsView::setClock(Clock clock) {
    clock_ = std::move(clock);
    waitForNextLine();
}

void TimedLyricsView::setPlaying(bool playing) {
    isPlaying_ = playing;
    waitForNextLine();
}

// No timer ran while the view was hidden, so the stored position may be old. Reading the clock
// catches up and starts the wait again.
void TimedLyricsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (clock_.seconds) {
        setCurrentTime(clock_.seconds());
    }
}

// Nothing hidden wakes the program up.
void TimedLyricsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    nextLine_.stop();
}

// Waits, at the clock's rate, for the first line after the current time.
void TimedLyricsView::waitForNextLine() {
    // Stopped before the checks, so that each early return leaves no earlier wait running.
    nextLine_.stop();
    if (!isSynced_ || !isPlaying_ || !clock_.seconds || !isVisible()) {
        return;
    }
    // upper_bound passes over lines at exactly the current time, so a line that has just become
    // current isn't waited for again.
    const auto next = std::upper_bound(parsedLines_.cbegin(), parsedLines_.cend(), currentTime_,
                                       [](double time, const LyricsLine& line) { return time < line.time; });
    const double rate = clock_.rate ? clock_.rate() : 1.0;
    // A rate of zero, below zero or NaN would never reach the next line.
    if (next == parsedLines_.cend() || !(rate > 0)) {
        return;
    }
    // From 10 s to a line at 12 s at rate 2 the wait is 1000 ms. Rounding up avoids waking just
    // before the line, and the cap of an hour keeps the cast within int; a wake at the cap simply
    // waits again.
    const double waitMs = std::ceil((next->time - currentTime_) / rate * 1000);
    nextLine_.start(std::max(kShortestWaitMs, static_cast<int>(std::min(waitMs, 3600e3))));
}

void TimedLyricsView::nextLineDue() {
    setCurrentTime(clock_.seconds ? clock_.seconds() : currentTime_);
}

std::optional<int> TimedLyricsView::currentLineIndex() const {
    return TimedLyrics::currentLineIndex(parsedLines_, currentTime_);
}

void TimedLyricsView::parseLyrics() {
    parsedOnce_ = true;
    std::optional<QList<LyricsLine>> lines = TimedLyrics::parse(lyrics_);
    if (!lines) {
        // Too few timed lines: the text is shown as it stands; the last timed lines stay unused.
        isSynced_ = false;
        PlainText::setLabelText(plain_, lyrics_);
        rows_->hide();
        plain_->show();
        return;
    }
    parsedLines_ = std::move(*lines);
    isSynced_ = true;
    QStringList texts;
    texts.reserve(parsedLines_.size());
    for (const LyricsLine& line : parsedLines_) {
        texts.append(line.text);
    }
    // An old index means nothing for the new lines. Without the reset, a new current line with the
    // same number would pass for a repeat.
    shownIndex_.reset();
    rows_->setLines(texts);
    plain_->hide();
    plain_->clear();
    rows_->show();
    applyCurrentLine();
}

// Restyles only when the current line has changed, or on the first evaluation, when the rows have
// no kinds yet. With five lines and index 2 the kinds are before, before, current, after, after;
// without an index all stay `after`.
void TimedLyricsView::applyCurrentLine() {
    if (!isSynced_) {
        return;
    }
    const std::optional<int> index = currentLineIndex();
    const bool firstEvaluation = !evaluated_;
    evaluated_ = true;
    if (index == shownIndex_ && !firstEvaluation) {
        return;
    }
    std::vector<LyricsRows::Kind> kinds(static_cast<std::size_t>(parsedLines_.size()), LyricsRows::Kind::after);
    if (index) {
        for (int i = 0; i < *index; ++i) {
            kinds[static_cast<std::size_t>(i)] = LyricsRows::Kind::before;
        }
        kinds[static_cast<std::size_t>(*index)] = LyricsRows::Kind::current;
    }
    const bool changed = index != shownIndex_;
    shownIndex_ = index;
    rows_->setKinds(kinds);
    // The first evaluation only styles, so the view doesn't scroll by itself as it first appears.
    if (changed && index && !firstEvaluation && *index < parsedLines_.size()) {
        scrollToRow(*index);
    }
}

// Walks up the parents to the nearest scroll area; null when the view sits in none.
QScrollArea* TimedLyricsView::enclosingScrollArea() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            return area;
        }
    }
    return nullptr;
}

void TimedLyricsView::scrollToRow(int row) {
    lastScrolledRow_ = row;
    QScrollArea* area = enclosingScrollArea();
    if (!area || !area->widget()) {
        return;
    }
    // The rows are still on their way to their new styles; the centre moves by a few pixels at most.
    QScrollBar* bar = area->verticalScrollBar();
    const QRect rect = rows_->rowRect(row);
    // Measured in the content widget's coordinates, which are those the bar scrolls through. A row
    // centred at 500 in a viewport 300 high gives 350; near the ends the clamp keeps the target
    // within the bar's range.
    const int centre = rows_->mapTo(area->widget(), rect.center()).y();
    const int target = std::clamp(centre - area->viewport()->height() / 2, bar->minimum(), bar->maximum());
    // Stopping and starting from the bar's present value lets a scroll under way turn to the new
    // row without a jump. The old handler is disconnected because each call connects another.
    scroll_.stop();
    scroll_.disconnect(this);
    scroll_.setStartValue(bar->value());
    scroll_.setEndValue(target);
    connect(&scroll_, &QVariantAnimation::valueChanged, this,
            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    scroll_.start();
}
