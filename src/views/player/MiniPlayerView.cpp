/*
 * Presents the current track, its cover and the position in a small fixed-size widget, and sends
 * seeks to the player. Signals connected in observe() lead to the show methods, each of which
 * reads the managers' present state again rather than relying on signal arguments. Dragging the
 * seek bar temporarily replaces the reported position with seekPosition_ until release. Pressing
 * the background moves the whole window, through the window system or by hand.
 */
#include "views/player/MiniPlayerView.h"

#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playlists/PlaylistFileWriter.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/player/MiniSeekBar.h"
#include "views/player/PlaybackCommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace {

QToolButton* transportButton(QWidget* parent, const QString& symbol, int size, const QString& name,
                             const QString& spoken) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    // The button shows only an icon, so assistive tools need the name in words.
    button->setAccessibleName(spoken);
    button->setAutoRaise(true);
    // A click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(size, size));
    Symbols::apply(button, symbol, parent->palette().color(QPalette::WindowText));
    return button;
}

} // namespace

MiniPlayerView::MiniPlayerView(AppServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("MiniPlayerView"));
    setFixedSize(viewWidth, viewHeight);
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    seekBar_ = new MiniSeekBar(this);
    column->addWidget(seekBar_);
    column->addWidget(buildRow(), 1);

    // While isSeeking_ is set, showFill() ignores the reported time, so progress updates cannot
    // pull the fill away from the pointer.
    connect(seekBar_, &MiniSeekBar::dragged, this, [this](double fraction) {
        isSeeking_ = true;
        seekPosition_ = PlaybackCommands::positionAt(fraction, duration());
        showFill();
    });
    connect(seekBar_, &MiniSeekBar::released, this, [this](double fraction) {
        // The one seek of a drag, where it ends; during the drag only the fill moved.
        if (services_.player) {
            services_.player->seek(PlaybackCommands::positionAt(fraction, duration()));
        }
        // Cleared only after the seek call, so a position change reported during that call still
        // draws the dragged position.
        isSeeking_ = false;
        showFill();
    });
    // Signals report only later changes, so the four show calls below fill in the present state.
    // They write to widgets made above and must stay after buildRow().
    observe();
    showTrack();
    showArtwork();
    showPlaybackState();
    showFill();
}

QWidget* MiniPlayerView::buildRow() {
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    artwork_ = new QLabel(rowWidget);
    artwork_->setObjectName(QStringLiteral("miniArtwork"));
    artwork_->setFixedSize(artworkSize, artworkSize);
    row->addWidget(artwork_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = PlainText::label(QString(), rowWidget);
    title_->setObjectName(QStringLiteral("miniTitle"));
    QFont titleFont;
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    artist_ = PlainText::label(QString(), rowWidget);
    artist_->setObjectName(QStringLiteral("miniArtist"));
    QFont artistFont;
    artistFont.setPixelSize(11);
    artist_->setFont(artistFont);
    Theme::useSecondaryText(artist_);
    for (QLabel* label : {title_, artist_}) {
        // The text's own width is ignored, so a long title cannot demand more room than the
        // fixed-size row has.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(artist_);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    previous_ = transportButton(rowWidget, QStringLiteral("backward.end.alt.fill"), 12, QStringLiteral("previous"),
                                QStringLiteral("Previous track"));
    playPause_ = transportButton(rowWidget, QStringLiteral("play.fill"), 16, QStringLiteral("playPause"),
                                 QStringLiteral("Play"));
    next_ = transportButton(rowWidget, QStringLiteral("forward.end.alt.fill"), 12, QStringLiteral("next"),
                            QStringLiteral("Next track"));
    PlaybackCommands::connectTransport(services_.player, previous_, playPause_, next_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(previous_);
    buttons->addWidget(playPause_);
    buttons->addWidget(next_);
    row->addLayout(buttons);
    return rowWidget;
}

// Managers that are absent are skipped, and the view then stays in its empty state. Position and
// duration both lead to showFill(), as the fraction depends on each.
void MiniPlayerView::observe() {
    if (NowPlayingManager* now = services_.nowPlaying) {
        connect(now, &NowPlayingManager::currentTrackChanged, this, &MiniPlayerView::showTrack);
        connect(now, &NowPlayingManager::artworkChanged, this, &MiniPlayerView::showArtwork);
        connect(now, &NowPlayingManager::playbackStateChanged, this, &MiniPlayerView::showPlaybackState);
    }
    if (PlaybackProgressManager* progress = services_.progress) {
        connect(progress, &PlaybackProgressManager::currentTimeChanged, this, &MiniPlayerView::showFill);
        connect(progress, &PlaybackProgressManager::durationChanged, this, &MiniPlayerView::showFill);
    }
}

// Without a track the title reads "Not Playing", the artist is empty and all three transport
// buttons are disabled.
void MiniPlayerView::showTrack() {
    const std::optional<Track> track = services_.nowPlaying ? services_.nowPlaying->currentTrack() : std::nullopt;
    PlainText::setLabelText(title_, track ? track->title : QStringLiteral("Not Playing"));
    PlainText::setLabelText(artist_, track ? PlaylistFileWriter::artistText(*track) : QString());
    for (QToolButton* button : {previous_, playPause_, next_}) {
        button->setEnabled(track.has_value());
    }
}

// Composes the cover into a new transparent pixmap each time, with the tinted rounded square
// beneath either the image or a note symbol.
void MiniPlayerView::showArtwork() {
    const QImage image = services_.nowPlaying ? services_.nowPlaying->artwork() : QImage();
    QPixmap face(artworkSize, artworkSize);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, artworkSize, artworkSize), 6, 6);
    painter.fillPath(rounded, Theme::withOpacity(Theme::secondary(palette()), 0.1));
    if (!image.isNull()) {
        // The image is scaled to cover the square and its overhang is cut evenly. A 560 × 280
        // picture becomes 112 × 56 and is drawn at x = -28, so the clip drops 28 px on either
        // side.
        const QImage filled =
            image.scaled(artworkSize, artworkSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.setClipPath(rounded);
        painter.drawImage(QPoint((artworkSize - filled.width()) / 2, (artworkSize - filled.height()) / 2), filled);
        // An invalid QVariant removes the property, so that it names a symbol only while the note
        // is shown.
        artwork_->setProperty(Symbols::propertyName, QVariant());
    } else {
        // The symbol is 56 - 24 = 32 px wide, which leaves 12 px on each side.
        painter.drawPixmap(12, 12, Symbols::pixmap(QStringLiteral("music.note"), artworkSize - 24,
                                                   Theme::secondary(palette())));
        artwork_->setProperty(Symbols::propertyName, QStringLiteral("music.note"));
    }
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    artwork_->setPixmap(face);
}

void MiniPlayerView::showPlaybackState() {
    const bool playing = services_.nowPlaying && services_.nowPlaying->playbackState() == PlaybackState::playing;
    const QString symbol = playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    // The icon is applied again only when it differs. The accessible name changes in the same
    // branch, so the two stay in step, starting from the "Play" set in buildRow().
    if (Symbols::symbolName(playPause_) != symbol) {
        Symbols::apply(playPause_, symbol, palette().color(QPalette::WindowText));
        playPause_->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    }
}

// Missing, infinite, NaN and negative durations all become 0, which callers can treat as "no known
// length".
double MiniPlayerView::duration() const {
    const double d = services_.progress ? services_.progress->duration() : 0.0;
    return std::isfinite(d) && d > 0 ? d : 0.0;
}

void MiniPlayerView::showFill() {
    const double d = duration();
    // Avoids dividing by zero; the bar is empty while no length is known.
    if (d <= 0) {
        seekBar_->setFraction(0);
        return;
    }
    const double time = isSeeking_ ? seekPosition_ : (services_.progress ? services_.progress->currentTime() : 0.0);
    // A time of 45 in a duration of 180 fills a quarter of the bar.
    seekBar_->setFraction(time / d);
}

// The bar expands while the pointer is over any part of the view, not just over the bar itself.
void MiniPlayerView::setHovering(bool hovering) {
    isHovering_ = hovering;
    seekBar_->setExpanded(hovering);
}

void MiniPlayerView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void MiniPlayerView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void MiniPlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Window);
    painter.fillRect(rect(), Theme::blend(window, palette().color(QPalette::Base), 0.35));
    // The 1 px border as four strips, each pixel once: a stroked outline goes through the span
    // blender, which hands its two long edges to worker threads and waits for them even when only
    // the position bar along the top is being redrawn.
    const QColor border = Theme::withOpacity(Theme::secondary(palette()), 0.3);
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(0, 0, w, 1), border);
    painter.fillRect(QRect(0, h - 1, w, 1), border);
    // The side strips start at 1 and are h - 2 high, 74 of 76 px, leaving the corners to the top
    // and bottom strips. The colour is translucent, so a corner painted twice would look stronger.
    painter.fillRect(QRect(0, 1, 1, h - 2), border);
    painter.fillRect(QRect(w - 1, 1, 1, h - 2), border);
}

void MiniPlayerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window moves with a drag of its background; the window system does it where it can.
    QWindow* handle = window()->windowHandle();
    // Once the system has taken over the move, no offset is stored and mouseMoveEvent() does
    // nothing.
    if (handle && handle->startSystemMove()) {
        return;
    }
    // Remembers where in the window it was grabbed. With the pointer at (500, 300) and the frame
    // at (460, 280) the offset is (40, 20), so moving the pointer to (510, 305) puts the window at
    // (470, 285).
    manualMoveOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void MiniPlayerView::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking delivers moves without a pressed button too, so both the offset and the left
    // button are checked.
    if (manualMoveOffset_ && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - *manualMoveOffset_);
    }
}

void MiniPlayerView::mouseReleaseEvent(QMouseEvent* event) {
    // Any release ends a manual move, so a later press starts with a fresh offset.
    manualMoveOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}
