/*
 * Keeps tiles in content coordinates and shows a window onto them, turning mouse and keys into a
 * hovered, pressed or current tile. Changes of sections, mode, metrics, size or style run through
 * relayout, which refills layout_, then sets the scroll ranges, then asks for paint and a fresh
 * look at the visible range. The scroll bar values are what links content to viewport:
 * contentOffset reads them for tileRect, indexAt and painting, and a changed value comes back
 * through scrollContentsBy. The delegate supplies keys, sizes and drawing, while artwork_ answers
 * for pictures by key.
 */
#include "ui/TileGridView.h"

#include "ui/AccessibleFactory.h"
#include "ui/PaintedItemsAccessible.h"
#include "ui/Theme.h"
#include "ui/TileArtworkLifecycle.h"
#include "ui/TilePainting.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// relayout and heightForWidth measure this font and paintHeaders draws with it, so the height
// reserved for a heading fits its text as long as all three ask here.
QFont headerFont() {
    return Theme::font(Theme::TextStyle::title2, QFont::Bold);
}

// The part of a widget not hidden by the scroll areas around it, in its own coordinates.
QRect visibleInAncestors(const QWidget* widget) {
    return widget->visibleRegion().boundingRect();
}

} // namespace

TileGridView::TileGridView(QWidget* parent)
    : QAbstractScrollArea(parent), hoverAnimation_(new QVariantAnimation(this)),
      scrollAnimation_(new QVariantAnimation(this)), artwork_(new TileArtworkLifecycle(this)) {
    AccessibleFactory::install(); // the tiles are its accessible children
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setBackgroundRole(QPalette::Window);

    hoverAnimation_->setDuration(hoverAnimationMs);
    hoverAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    hoverAnimation_->setStartValue(0.0);
    hoverAnimation_->setEndValue(1.0);
    connect(hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverProgress_ = value.toDouble();
        // setSections clears hovered_ without stopping the animation, so a tick can arrive with no
        // tile to repaint. The 20 pixels around the tile exceed the 12 of
        // TilePainting::shadowMargin, so the shadow is repainted with it.
        if (hovered_ >= 0) {
            viewport()->update(tileRect(hovered_).adjusted(-20, -20, 20, 20));
        }
    });

    scrollAnimation_->setDuration(scrollAnimationMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only moves the scroll bar. The bar then calls scrollContentsBy, so an animated
    // scroll repaints and updates hover and artwork just as a manual one does.
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { verticalScrollBar()->setValue(value.toInt()); });
}

TileGridView::~TileGridView() = default;

// The pictures held go by the old delegate's keys, so they are dropped before relayout schedules a
// look at what the new one shows. Null is accepted: tiles are then laid out as squares, and
// paintTiles draws none.
void TileGridView::setDelegate(TileGridDelegate* delegate) {
    delegate_ = delegate;
    artwork_->reset();
    relayout();
    PaintedItemsAccessible::itemsReset(this);
}

void TileGridView::setMode(Mode mode) {
    mode_ = mode;
    setVerticalScrollBarPolicy(mode == Mode::scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (mode != Mode::scrolling) {
        // With a fixed vertical policy the surrounding layout gives the grid the height it asks
        // for through sizeHint or heightForWidth, since in these modes it has no vertical
        // scrolling of its own.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    relayout();
}

void TileGridView::setMetrics(const Metrics& metrics) {
    layout_.setMetrics(metrics);
    relayout();
}

void TileGridView::setRowTileWidth(int width) {
    rowTileWidth_ = width;
    relayout();
}

// The current tile is kept by index, not by what it showed: after a reorder the same position
// stays current. relayout has to come before the checks below, because itemCount reads the layout
// and not sections_.
void TileGridView::setSections(const QList<Section>& sections) {
    sections_ = sections;
    relayout();
    PaintedItemsAccessible::itemsReset(this);
    // When the list shrinks, the last tile becomes current. With 10 tiles, 8 current and 5 left,
    // it moves to 4; with none left, itemCount() - 1 is -1, which means no current tile.
    if (current_ >= itemCount()) {
        setCurrentIndex(itemCount() - 1);
    }
    // Another item may now lie under the pointer, so the hover is dropped and comes back with the
    // next mouse move.
    hovered_ = -1;
    // What each index shows may have changed: the visible range is taken afresh.
    updateVisibility();
}

void TileGridView::setItemCount(int count) {
    setSections({Section{QString(), count}});
}

// Rebuilds the geometry from sections_, the mode, the metrics and the viewport's width. The order
// matters: the scroll ranges and the size hints are read from layout_, so it must be filled before
// either is refreshed.
void TileGridView::relayout() {
    const int headerHeight = QFontMetrics(headerFont()).height();
    // The height follows from the width, which the column layout decides, so the layout gets a
    // function to call and not a number. Without a delegate a tile is as tall as it is wide.
    const auto tileHeight = [this](int width) { return delegate_ ? delegate_->tileHeight(width) : width; };
    if (mode_ == Mode::row) {
        // A row has no headings: the sections are run together, so counts of 3 and 4 give one row
        // of 7, and indices still run on across them.
        int count = 0;
        for (const Section& s : sections_) {
            count += s.count;
        }
        layout_.layOutRow(count, rowTileWidth_, tileHeight(rowTileWidth_));
    } else {
        layout_.layOut(sections_, layoutWidth(), headerHeight, tileHeight);
    }
    updateScrollBars();
    if (mode_ != Mode::scrolling) {
        // sizeHint comes from the content in these modes, and the parent's layout has to be told
        // that it may have changed.
        updateGeometry();
    }
    viewport()->update();
    scheduleVisibilityUpdate();
}

int TileGridView::layoutWidth() const {
    // The columns are laid out as if the scroll bar were always there: were the width to change
    // when it comes and goes, a grid at the edge of fitting could switch it on and off for ever.
    const bool barTakesRoom = mode_ == Mode::scrolling && !verticalScrollBar()->isVisible() &&
                              !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    // With a bar 16 wide in an area of 600, a hidden bar gives 600 - 16 = 584, and a visible one
    // has already narrowed the viewport to 584, so the columns come out the same. Transient bars
    // float over the content and take no room.
    const int extent = barTakesRoom ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    return viewport()->width() - extent;
}

// A range is what does not fit: content 1000 high in a viewport of 600 scrolls from 0 to 400. The
// direction a mode does not scroll in gets a range of 0, which holds its part of contentOffset at
// 0. Narrowing a range also pulls the bar's value back inside it.
void TileGridView::updateScrollBars() {
    const QSize content = layout_.contentSize();
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setRange(0, mode_ == Mode::scrolling ? std::max(0, content.height() - view.height()) : 0);
    v->setPageStep(view.height());
    v->setSingleStep(40);
    h->setRange(0, mode_ == Mode::row ? std::max(0, content.width() - view.width()) : 0);
    h->setPageStep(view.width());
    h->setSingleStep(40);
}

QPoint TileGridView::contentOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect TileGridView::tileRect(int index) const {
    return layout_.tileRect(index).translated(-contentOffset());
}

QRect TileGridView::headerRect(int section) const {
    const QRect rect = layout_.headerRect(section);
    return rect.isNull() ? rect : rect.translated(-contentOffset());
}

int TileGridView::indexAt(const QPoint& viewportPoint) const {
    return layout_.indexAt(viewportPoint + contentOffset()).value_or(-1);
}

// Does nothing outside scrolling mode or for a section the layout does not have.
void TileGridView::scrollToSection(int section, bool animated) {
    if (mode_ != Mode::scrolling || section < 0 || section >= layout_.sectionCount()) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // A section near the end cannot reach the top. With a range of 0 to 400, one that starts at
    // 700 stops at 400. The comparison with the bar's value below uses this clamped target, so no
    // animation runs when there is nowhere to go.
    const int target = std::clamp(layout_.sectionTop(section), bar->minimum(), bar->maximum());
    scrollAnimation_->stop();
    if (!animated || target == bar->value()) {
        bar->setValue(target);
        return;
    }
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

bool TileGridView::isScrollAnimating() const {
    return scrollAnimation_->state() == QAbstractAnimation::Running;
}

// Scrolls by the least that brings the tile in, plus one spacing so that it does not touch the
// edge. It works in content coordinates, the same as the bar's value, so no offset is applied. In
// fitContent mode it returns without moving anything.
void TileGridView::ensureTileVisible(int index) {
    const QRect rect = layout_.tileRect(index);
    if (rect.isNull()) {
        return;
    }
    if (mode_ == Mode::row) {
        QScrollBar* bar = horizontalScrollBar();
        if (rect.left() < bar->value()) {
            bar->setValue(rect.left() - layout_.metrics().columnSpacing);
        } else if (rect.right() > bar->value() + viewport()->width()) {
            // For a tile from 540 to 709 in a viewport 600 wide at value 0, with a spacing of 16,
            // the bar goes to 709 - 600 + 16 = 125. The bar clamps the result at the ends of its
            // range.
            bar->setValue(rect.right() - viewport()->width() + layout_.metrics().columnSpacing);
        }
        return;
    }
    if (mode_ != Mode::scrolling) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int spacing = layout_.metrics().rowSpacing;
    if (rect.top() < bar->value()) {
        bar->setValue(rect.top() - spacing);
    } else if (rect.bottom() > bar->value() + viewport()->height()) {
        bar->setValue(rect.bottom() - viewport()->height() + spacing);
    }
}

QRect TileGridView::visibleContentRect() const {
    QRect area = viewport()->rect();
    if (mode_ == Mode::fitContent || mode_ == Mode::row) {
        // A grid as tall as its content has a viewport that holds every tile, and a row may be
        // partly scrolled out of its page. What the ancestors leave visible has to be cut out, or
        // tiles far off the screen would count as in view.
        area &= visibleInAncestors(viewport());
    }
    // A hidden grid has no visible tiles, whatever its size, so visibleIndices looks in an empty
    // rectangle.
    if (!isVisible()) {
        return {};
    }
    return area.translated(contentOffset());
}

QList<int> TileGridView::visibleIndices() const {
    return layout_.indicesIn(visibleContentRect());
}

// The one way current_ changes, for keys, mouse, focus and shrinking lists. Any index is accepted
// and clamped: in an empty grid both bounds are -1. Setting the same index again returns early, so
// it neither scrolls nor emits the signal.
void TileGridView::setCurrentIndex(int index) {
    index = std::clamp(index, -1, itemCount() - 1);
    if (index == current_) {
        return;
    }
    const int old = current_;
    current_ = index;
    viewport()->update(tileRect(old).adjusted(-4, -4, 4, 4));
    viewport()->update(tileRect(current_).adjusted(-4, -4, 4, 4));
    if (current_ >= 0 && delegate_) {
        viewport()->setAccessibleName(delegate_->accessibleText(current_));
        ensureTileVisible(current_);
        if (QAccessible::isActive()) {
            QAccessibleEvent event(viewport(), QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        // A screen reader follows the keyboard's tile.
        PaintedItemsAccessible::itemEvent(this, current_, QAccessible::Selection);
        // Focus is announced here only while the grid has it; focusInEvent announces a tile that
        // was already current when focus arrives.
        if (hasFocus()) {
            PaintedItemsAccessible::itemEvent(this, current_, QAccessible::Focus);
        }
    }
    emit currentIndexChanged(current_);
}

// Returns null without a delegate or for an index outside the list, so callers have to test the
// result. The caller owns the menu.
std::unique_ptr<QMenu> TileGridView::makeContextMenu(int index) {
    if (!delegate_ || index < 0 || index >= itemCount()) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    delegate_->fillContextMenu(*menu, index);
    return menu;
}

// --- Painting -------------------------------------------------------------------------------

void TileGridView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // The exposed area is turned into content coordinates once, so headings and tiles can be
    // compared with the layout directly.
    const QRect content = event->rect().translated(contentOffset());
    paintHeaders(painter, content);
    paintTiles(painter, content);
    if (mode_ == Mode::fitContent) {
        // An ancestor scrolled us into view: paint comes before any scroll signal we could see.
        scheduleVisibilityUpdate();
    }
}

void TileGridView::paintHeaders(QPainter& painter, const QRect& content) {
    if (!layout_.hasHeaders()) {
        return;
    }
    painter.setFont(headerFont());
    painter.setPen(Theme::secondary(palette()));
    for (int s = 0; s < layout_.sectionCount(); ++s) {
        const QRect rect = layout_.headerRect(s);
        // A section may have no heading rectangle, and then there is nothing to draw for it.
        if (rect.isNull() || !rect.intersects(content)) {
            continue;
        }
        painter.drawText(rect.translated(-contentOffset()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sections_.at(s).header);
    }
}

void TileGridView::paintTiles(QPainter& painter, const QRect& content) {
    if (!delegate_) {
        return;
    }
    // Shadows reach beyond a tile, so tiles just outside the exposed area are drawn too.
    const int margin = TilePainting::shadowMargin();
    const QList<int> indices = layout_.indicesIn(content.adjusted(-margin, -margin, margin, margin));
    const bool focused = hasFocus();
    for (int index : indices) {
        TileGridDelegate::TileState state;
        state.rect = tileRect(index);
        // The picture is asked for at the size the delegate gives it within this tile, so a change
        // of column width asks for another size under the same key.
        state.artwork = pictureFor(index, delegate_->pictureRect(state.rect).size());
        // hoverProgress_ is one value for the whole grid and belongs to the hovered tile; the
        // others get 0.
        state.hover = index == hovered_ ? hoverProgress_ : 0.0;
        state.focused = focused && index == current_;
        state.hasFocusFrame = state.focused;
        // Whatever pen, clip or opacity the delegate leaves set is undone before the next tile is
        // painted.
        painter.save();
        delegate_->paintTile(painter, index, state, palette());
        painter.restore();
    }
}

// Needs a delegate for the key; paintTiles returns before getting here when there is none.
const QPixmap* TileGridView::pictureFor(int index, const QSize& size) {
    return artwork_->picture(delegate_->tileKey(index), size);
}

void TileGridView::scheduleVisibilityUpdate() {
    artwork_->scheduleUpdate();
}

void TileGridView::updateVisibility() {
    artwork_->update();
}

void TileGridView::reloadArtwork(std::int64_t key) {
    artwork_->reload(key);
}

void TileGridView::forgetMissingArtwork() {
    artwork_->forgetMissing();
}

bool TileGridView::hasArtwork(std::int64_t key) const {
    return artwork_->hasPicture(key);
}

bool TileGridView::isArtworkMissing(std::int64_t key) const {
    return artwork_->isMissing(key);
}

std::int64_t TileGridView::artworkRequestCount() const {
    return artwork_->requestCount();
}

// --- Geometry changes -------------------------------------------------------------------------

void TileGridView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void TileGridView::scrollContentsBy(int dx, int dy) {
    // Moving what is drawn leaves only the uncovered strip to paint.
    if (std::abs(dx) < viewport()->width() && std::abs(dy) < viewport()->height()) {
        viewport()->scroll(dx, dy);
    } else {
        viewport()->update();
    }
    scheduleVisibilityUpdate();
    // The tiles have moved under a pointer that may be still, and no mouse move will come to say
    // so. The pointer is looked up afresh, and the hover passes to the tile now beneath it or
    // ends.
    if (hovered_ >= 0) {
        updateHoverAt(viewport()->mapFromGlobal(QCursor::pos()));
    }
}

QSize TileGridView::sizeHint() const {
    if (mode_ == Mode::scrolling) {
        return QSize(600, 400);
    }
    return QSize(layout_.contentSize().width(), layout_.contentSize().height());
}

QSize TileGridView::minimumSizeHint() const {
    if (mode_ == Mode::row) {
        // A row scrolls sideways, so it may be squeezed to any width, but it cannot scroll up or
        // down and needs its full height.
        return QSize(0, layout_.contentSize().height());
    }
    return QAbstractScrollArea::minimumSizeHint();
}

bool TileGridView::hasHeightForWidth() const {
    return mode_ == Mode::fitContent;
}

int TileGridView::heightForWidth(int width) const {
    if (mode_ != Mode::fitContent) {
        return QAbstractScrollArea::heightForWidth(width);
    }
    // A layout may ask about widths the grid never gets, so the answer is worked out on a separate
    // layout and layout_, which painting and hit tests read, stays as it is. It must be given the
    // same metrics, font and tile height as relayout uses, or the height promised would not match.
    TileGridLayout probe;
    probe.setMetrics(layout_.metrics());
    const auto tileHeight = [this](int w) { return delegate_ ? delegate_->tileHeight(w) : w; };
    probe.layOut(sections_, width, QFontMetrics(headerFont()).height(), tileHeight);
    return probe.contentSize().height();
}

void TileGridView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // The ancestors are looked up on showing because the grid may be placed in its scroll area
    // long after it was constructed.
    followAncestorScrolling();
    relayout();
}

void TileGridView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    // With the grid hidden visibleContentRect is empty, so the visible range has to be taken
    // again.
    scheduleVisibilityUpdate();
}

void TileGridView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        relayout();
    }
}

// When an outer area scrolls, this grid's own bars do not move and scrollContentsBy is not called,
// so the bars of the nearest scroll area above are watched instead. Areas further out are not
// watched.
void TileGridView::followAncestorScrolling() {
    if (mode_ == Mode::scrolling) {
        return;
    }
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            // Runs at each show; comparing with the bar already followed keeps repeated shows from
            // connecting it again.
            if (ancestorVertical_ != area->verticalScrollBar()) {
                ancestorVertical_ = area->verticalScrollBar();
                ancestorHorizontal_ = area->horizontalScrollBar();
                connect(ancestorVertical_, &QScrollBar::valueChanged, this,
                        &TileGridView::scheduleVisibilityUpdate);
                connect(ancestorHorizontal_, &QScrollBar::valueChanged, this,
                        &TileGridView::scheduleVisibilityUpdate);
            }
            return;
        }
    }
}

// --- Pointer and keyboard ---------------------------------------------------------------------

bool TileGridView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
        setHovered(-1);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The old tile is repainted here to take its button away. The new one needs no call, as the
// animation's ticks repaint it.
void TileGridView::setHovered(int index) {
    if (index == hovered_) {
        return;
    }
    if (hovered_ >= 0) {
        viewport()->update(tileRect(hovered_).adjusted(-20, -20, 20, 20));
    }
    hovered_ = index;
    hoverAnimation_->stop();
    // Without this the new tile could be painted with the progress the last one had reached, and
    // its button would flash before fading in.
    hoverProgress_ = 0;
    if (hovered_ >= 0) {
        hoverAnimation_->start();
    }
}

// Only the picture counts as hovered; the rest of the tile clears the hover, though a click there
// still finds the tile through indexAt.
void TileGridView::updateHoverAt(const QPoint& viewportPoint) {
    const int index = indexAt(viewportPoint);
    const bool overPicture =
        index >= 0 && delegate_ && delegate_->pictureRect(tileRect(index)).contains(viewportPoint);
    setHovered(overPicture ? index : -1);
}

// Only the hovered tile shows a button, so it is the only one tested. hovered_ has to be up to
// date before this is called.
int TileGridView::playButtonAt(const QPoint& viewportPoint) const {
    if (hovered_ < 0 || !delegate_) {
        return -1;
    }
    const QRect picture = delegate_->pictureRect(tileRect(hovered_));
    return TilePainting::playButtonRect(picture).contains(viewportPoint) ? hovered_ : -1;
}

void TileGridView::mouseMoveEvent(QMouseEvent* event) {
    updateHoverAt(event->position().toPoint());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TileGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // playButtonAt relies on hovered_, and a press may come without a move before it.
    updateHoverAt(point);
    pressed_ = indexAt(point);
    // Settled before setCurrentIndex, which may scroll a partly hidden tile into view and so shift
    // the button away from the point pressed.
    pressedOnPlay_ = pressed_ >= 0 && playButtonAt(point) == pressed_;
    if (pressed_ >= 0) {
        setCurrentIndex(pressed_);
    }
    event->accept();
}

void TileGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_ < 0 || !delegate_) {
        pressed_ = -1;
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // The press is copied and cleared before the delegate is called, so nothing the delegate sets
    // off finds it still pending.
    const int index = pressed_;
    const bool onPlay = pressedOnPlay_;
    pressed_ = -1;
    event->accept();
    if (indexAt(point) != index) {
        return; // dragged off the tile: no click
    }
    // A press on the button has to be released on the button to play. Released elsewhere on the
    // same tile it does nothing, and a press beside the button activates the tile wherever on it
    // the release falls.
    if (onPlay && playButtonAt(point) == index) {
        delegate_->play(index);
    } else if (!onPlay) {
        delegate_->activate(index);
    }
}

void TileGridView::wheelEvent(QWheelEvent* event) {
    if (mode_ == Mode::row) {
        const QPoint delta = event->angleDelta();
        // The larger axis wins, so an ordinary wheel moves the row sideways too. A delta of 120
        // moves it 60 pixels, and a positive one goes towards the start.
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps / 2);
        event->accept();
        return;
    }
    if (mode_ == Mode::fitContent) {
        event->ignore(); // the page around scrolls
        return;
    }
    scrollAnimation_->stop(); // the user's own scrolling wins
    QAbstractScrollArea::wheelEvent(event);
}

void TileGridView::moveCurrent(int delta) {
    if (itemCount() == 0) {
        return;
    }
    // With no current tile, a step in either direction starts at the first. At the ends the clamp
    // gives the same index back, and setCurrentIndex then does nothing.
    setCurrentIndex(current_ < 0 ? 0 : std::clamp(current_ + delta, 0, itemCount() - 1));
}

int TileGridView::verticalNeighbour(int direction) const {
    if (current_ < 0) {
        return itemCount() > 0 ? 0 : -1;
    }
    // The row above or below may lie across a heading and be shorter: the nearest tile in it.
    const QRect from = layout_.tileRect(current_);
    // Two rows' worth of indices is enough: at most the rest of this row and then the whole of the
    // next. Example with 4 columns, going down from 1: 2 and 3 are in the same row and skipped, 4
    // opens the next row one column off, 5 lies straight below and wins, 6 to 9 are no better, so
    // the answer is 5.
    const int reach = 2 * std::max(1, layout_.columns());
    int best = current_;
    int bestTop = 0;
    int bestDistance = 0;
    for (int step = 1; step <= reach; ++step) {
        const int index = current_ + direction * step;
        if (index < 0 || index >= itemCount()) {
            break;
        }
        const QRect rect = layout_.tileRect(index);
        // Rows are told apart by their tops, not by index arithmetic, which a short row before a
        // heading would upset.
        if (direction > 0 ? rect.top() <= from.top() : rect.top() >= from.top()) {
            continue;
        }
        // best == current_ means that nothing has been found yet. If that still holds at the end,
        // the current tile is returned and the key has no effect.
        const bool nearerRow =
            best == current_ || (direction > 0 ? rect.top() < bestTop : rect.top() > bestTop);
        const int distance = std::abs(rect.center().x() - from.center().x());
        if (nearerRow || (rect.top() == bestTop && distance < bestDistance)) {
            best = index;
            bestTop = rect.top();
            bestDistance = distance;
        }
    }
    return best;
}

void TileGridView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrent(-1);
        break;
    case Qt::Key_Right:
        moveCurrent(1);
        break;
    case Qt::Key_Up:
        // A single row has no tiles above or below, so Up and Down step along it as Left and Right
        // do.
        mode_ == Mode::row ? moveCurrent(-1) : setCurrentIndex(verticalNeighbour(-1));
        break;
    case Qt::Key_Down:
        mode_ == Mode::row ? moveCurrent(1) : setCurrentIndex(verticalNeighbour(1));
        break;
    case Qt::Key_Home:
        setCurrentIndex(itemCount() > 0 ? 0 : -1);
        break;
    case Qt::Key_End:
        setCurrentIndex(itemCount() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current_ >= 0 && delegate_) {
            delegate_->activate(current_);
        }
        break;
    case Qt::Key_Menu:
        if (current_ >= 0) {
            showContextMenu(current_, viewport()->mapToGlobal(tileRect(current_).center()));
        }
        break;
    default:
        // Other keys go to the base class, and the return skips the accept below, which would
        // claim them as handled here.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TileGridView::contextMenuEvent(QContextMenuEvent* event) {
    int index = -1;
    if (event->reason() == QContextMenuEvent::Mouse) {
        index = indexAt(viewport()->mapFrom(this, event->pos()));
    } else {
        // A menu asked for from the keyboard has no pointer position to go by, so it is for the
        // current tile.
        index = current_;
    }
    if (index < 0) {
        return;
    }
    setCurrentIndex(index);
    showContextMenu(index, event->globalPos());
}

void TileGridView::showContextMenu(int index, const QPoint& globalPos) {
    std::unique_ptr<QMenu> menu = makeContextMenu(index);
    // An empty menu is not opened, so a delegate can decline by adding nothing. exec blocks until
    // the menu closes, and the menu is destroyed after that.
    if (menu && !menu->isEmpty()) {
        menu->exec(globalPos);
    }
}

void TileGridView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Arriving by keyboard with no current tile picks the first one in view, so the page does not
    // jump to the top. A mouse click is left out because mousePressEvent picks the tile that was
    // clicked.
    if (current_ < 0 && itemCount() > 0 && event->reason() != Qt::MouseFocusReason) {
        const QList<int> shown = visibleIndices();
        setCurrentIndex(shown.isEmpty() ? 0 : shown.first());
    } else if (current_ >= 0) {
        PaintedItemsAccessible::itemEvent(this, current_, QAccessible::Focus);
    }
    viewport()->update();
}

void TileGridView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
