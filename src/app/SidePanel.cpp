/*
 * Shows the queue or the now-playing page beside a divider, or hides itself. update() turns two
 * flags into one Content value, acts only if it changed, and takes the widget from page(), which
 * makes a placeholder if no real view was set. The setters can swap a real view in later, keeping
 * it on show if its predecessor was.
 */
#include "app/SidePanel.h"

#include "app/PlaceholderPage.h"

#include "ui/Divider.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVariantAnimation>

// The queue wins when both flags are set.
SidePanel::Content SidePanel::contentFor(bool showQueue, bool showNowPlaying) {
    if (showQueue) {
        return Content::queue;
    }
    return showNowPlaying ? Content::nowPlaying : Content::none;
}

SidePanel::SidePanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new Divider(Qt::Vertical, this));
    stack_ = new QStackedWidget(this);
    stack_->setFixedWidth(panelWidth);
    layout->addWidget(stack_);

    // On only while the panels cross-fade: an installed effect renders every repaint inside the
    // panel offscreen first, a progress tick's lyric line included.
    auto* opacity = new QGraphicsOpacityEffect(stack_);
    opacity->setOpacity(1.0);
    opacity->setEnabled(false);
    stack_->setGraphicsEffect(opacity);
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(switchDurationMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant& value) { opacity->setOpacity(value.toDouble()); });
    connect(fade_, &QVariantAnimation::finished, opacity, [opacity] { opacity->setEnabled(false); });
    // Hidden explicitly, so showing the parent does not show it; update() does.
    hide();
}

void SidePanel::update(bool showQueue, bool showNowPlaying) {
    const Content content = contentFor(showQueue, showNowPlaying);
    if (content == content_) {
        return;
    }
    // Only a change from one panel to the other fades; opening from none or closing to none is
    // immediate.
    const bool switching = content_ != Content::none && content != Content::none;
    content_ = content;
    setVisible(content != Content::none);
    if (content == Content::none) {
        return;
    }
    stack_->setCurrentWidget(page(content));
    if (switching) {
        // start() does nothing on a running animation, so stopping first lets a switch in mid-fade
        // begin again at 0.
        fade_->stop();
        stack_->graphicsEffect()->setEnabled(true);
        fade_->start();
    }
}

// The two panels are titled placeholders until the queue and now-playing views land; a window
// gets its now-playing view at once, so a placeholder is made only when shown.
QWidget* SidePanel::page(Content content) {
    const bool queue = content == Content::queue;
    // A reference to the member, so a placeholder made below is kept for the next call and for
    // replacePage().
    QWidget*& page = queue ? queue_ : nowPlaying_;
    if (!page) {
        page = queue ? new PlaceholderPage(QStringLiteral("QueueView"), QStringLiteral("Queue"), stack_)
                     : new PlaceholderPage(QStringLiteral("NowPlayingView"), QStringLiteral("Now Playing"),
                                           stack_);
        stack_->addWidget(page);
    }
    return page;
}

void SidePanel::replacePage(QWidget*& page, QWidget* view) {
    const bool shown = page && stack_->currentWidget() == page;
    stack_->addWidget(view);
    // Switched before the old page is removed, so the stack does not choose another page itself.
    if (shown) {
        stack_->setCurrentWidget(view);
    }
    if (page) {
        stack_->removeWidget(page);
        // removeWidget() takes the page out of the stack but does not delete it.
        page->deleteLater();
    }
    page = view;
}

void SidePanel::setQueueView(QWidget* view) {
    replacePage(queue_, view);
}

QWidget* SidePanel::contentWidget() const {
    // The stack keeps its current page while the panel is hidden, so content_ decides.
    return content_ == Content::none ? nullptr : stack_->currentWidget();
}

void SidePanel::setNowPlayingView(QWidget* view) {
    replacePage(nowPlaying_, view);
}
