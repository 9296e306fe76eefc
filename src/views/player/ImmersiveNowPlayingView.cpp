/*
 * Shows the current track full screen over an animated, blurred backdrop and passes clicks and
 * keys on to the player and the queue. The constructor builds the widgets, connects the managers'
 * signals in observe and then calls the show methods once. After that each show method reads the
 * managers' present state again, so a control is updated by the signal that follows a command and
 * not by the click itself. The background is drawn into scene_ and copied from there, and a timer
 * moves its gradient while the view is visible. The services may be null; the view then shows
 * defaults and ignores the commands that need them.
 */
#include "views/player/ImmersiveNowPlayingView.h"

#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playlists/PlaylistFileWriter.h"
#include "shared/Formatting.h"
#include "ui/Divider.h"
#include "ui/JumpToClickStyle.h"
#include "ui/KeyDispatcher.h"
#include "ui/PlainText.h"
#include "ui/PositionSlider.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TimeLabel.h"
#include "views/player/ArtworkBlur.h"
#include "views/player/ControlValues.h"
#include "views/player/ImmersiveLyricsContent.h"
#include "views/player/PlaybackCommands.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QColor white(Qt::white);

QColor whiteAt(double opacity) {
    return Theme::withOpacity(white, opacity);
}

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The colour goes into the palette's WindowText role, which QLabel uses for plain text.
QLabel* whiteLabel(QWidget* parent, int pixelSize, double opacity, QFont::Weight weight = QFont::Normal) {
    QLabel* label = PlainText::label(QString(), parent);
    label->setFont(systemFont(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, whiteAt(opacity));
    label->setPalette(palette);
    return label;
}

// The position texts change every second: a TimeLabel draws them without a text layout each time.
QLabel* whiteTimeLabel(QWidget* parent, const QFont& font, Qt::Alignment alignment) {
    auto* label = new TimeLabel(parent);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, whiteAt(0.6));
    label->setPalette(palette);
    return label;
}

QSlider* whiteSlider(QSlider* slider) {
    JumpToClickStyle::apply(slider);
    QPalette palette = slider->palette();
    palette.setColor(QPalette::Highlight, white);
    palette.setColor(QPalette::Button, whiteAt(0.8));
    slider->setPalette(palette);
    return slider;
}

QToolButton* symbolButton(QWidget* parent, const QString& symbol, int size, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // Without focus, a button that was just clicked cannot take the next Space for itself; the key
    // stays with handleKey.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(size, size));
    Symbols::apply(button, symbol, white);
    ImmersiveNowPlayingView::updateHoverCursor(button);
    return button;
}

double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}

} // namespace

// The widgets are built before observe and the show methods, which use them without null checks.
// The signals report changes alone, so the state at opening has to be fetched by the calls at the
// end.
ImmersiveNowPlayingView::ImmersiveNowPlayingView(AppServices services, std::function<void()> onClose,
                                                 QWidget* parent)
    : QWidget(parent), services_(std::move(services)), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("ImmersiveNowPlayingView"));
    // Tells Qt not to erase the background before painting. This holds because paintEvent covers
    // the whole exposed region with the opaque scene.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addStretch(1);
    column->addWidget(buildMainRow());
    column->addStretch(1);
    column->addWidget(buildControls());

    frameTimer_.setInterval(frameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, &ImmersiveNowPlayingView::advanceGradient);

    // The keys answer only while this view is shown, and go with it.
    KeyDispatcher::shared().registerHandler(KeyDispatcher::Scope::fullScreenView, this,
                                            [this](QKeyCombination key) { return handleKey(key); });
    observe();
    showTrack();
    showArtwork();
    showLyrics();
    showPlaybackState();
    showShuffleAndRepeat();
    showVolume();
    // The length comes before the position, since showProgress limits the slider value to the
    // range set here.
    showDuration();
    showProgress();
}

ImmersiveNowPlayingView::~ImmersiveNowPlayingView() = default;

void ImmersiveNowPlayingView::updateHoverCursor(QWidget* widget) {
    widget->setCursor(Qt::PointingHandCursor);
}

QWidget* ImmersiveNowPlayingView::buildTopBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->addStretch(1);
    QLabel* hint = whiteLabel(bar, Theme::pixelSize(Theme::TextStyle::caption), 0.5);
    hint->setObjectName(QStringLiteral("escapeHint"));
    hint->setText(QStringLiteral("ESC to exit"));
    hint->setContentsMargins(8, 8, 8, 8);
    // On the scale to 255, 26 is about 10 % white and 128 about 50 %. The selector names the
    // label, so the style applies to nothing else.
    hint->setStyleSheet(QStringLiteral("QLabel#escapeHint { background: rgba(255,255,255,26); border-radius: 6px; "
                                       "color: rgba(255,255,255,128); }"));
    row->addWidget(hint);
    close_ = symbolButton(bar, QStringLiteral("xmark.circle.fill"), 24, QStringLiteral("closeImmersive"));
    // symbolButton has already drawn the symbol in full white; this second call replaces it with
    // the half-opaque one.
    Symbols::apply(close_, QStringLiteral("xmark.circle.fill"), whiteAt(0.5));
    close_->setToolTip(QStringLiteral("Close immersive mode"));
    connect(close_, &QToolButton::clicked, this, [this] {
        // The callback may be empty, in which case the button does nothing.
        if (onClose_) {
            onClose_();
        }
    });
    row->addWidget(close_);
    return bar;
}

QWidget* ImmersiveNowPlayingView::buildMainRow() {
    auto* main = new QWidget(this);
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(60, 0, 60, 0);
    row->setSpacing(40);
    row->addStretch(1);
    artwork_ = new QLabel(main);
    artwork_->setObjectName(QStringLiteral("immersiveArtwork"));
    artwork_->setFixedSize(artworkSize, artworkSize);
    artwork_->setAlignment(Qt::AlignCenter);
    row->addWidget(artwork_, 0, Qt::AlignTop);
    row->addWidget(buildInformation(), 0, Qt::AlignTop);
    row->addStretch(1);
    return main;
}

QWidget* ImmersiveNowPlayingView::buildInformation() {
    auto* info = new QWidget(this);
    info->setMaximumWidth(500);
    info->setMinimumWidth(320);
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* details = new QVBoxLayout;
    details->setSpacing(8);
    title_ = whiteLabel(info, 32, 1.0, QFont::Bold);
    title_->setObjectName(QStringLiteral("immersiveTitle"));
    title_->setWordWrap(true);
    // Limits the wrapped title to two lines, with 2 px to spare: a line spacing of 38 gives a
    // maximum height of 78. Without the limit a long title would push the lyrics down.
    title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2 + 2);
    artist_ = whiteLabel(info, 20, 0.7);
    artist_->setObjectName(QStringLiteral("immersiveArtist"));
    // Album, year, dot and genre share one widget, so showTrack can hide the whole line for a
    // track without an album title.
    albumLine_ = new QWidget(info);
    auto* album = new QHBoxLayout(albumLine_);
    album->setContentsMargins(0, 0, 0, 0);
    album->setSpacing(8);
    album_ = whiteLabel(albumLine_, 16, 0.5);
    QFont italic = album_->font();
    italic.setItalic(true);
    album_->setFont(italic);
    year_ = whiteLabel(albumLine_, 16, 0.5);
    dot_ = whiteLabel(albumLine_, 16, 0.5);
    dot_->setText(QString(QChar(0x00B7)));
    genre_ = whiteLabel(albumLine_, 16, 0.5);
    album->addWidget(album_);
    album->addWidget(year_);
    album->addWidget(dot_);
    album->addWidget(genre_);
    album->addStretch(1);
    details->addWidget(title_);
    details->addWidget(artist_);
    details->addWidget(albumLine_);
    column->addLayout(details);
    auto* divider = new Divider(Qt::Horizontal, info);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Mid, whiteAt(0.2));
    palette.setColor(QPalette::Dark, whiteAt(0.2));
    palette.setColor(QPalette::WindowText, whiteAt(0.2));
    divider->setPalette(palette);
    column->addWidget(divider);
    column->addWidget(buildLyricsArea());
    return info;
}

// Holds three pages, the lyrics, a spinner and a message, of which the stack shows one at a time.
// showLyrics picks the page; nothing here chooses by content.
QWidget* ImmersiveNowPlayingView::buildLyricsArea() {
    lyricsStack_ = new QStackedWidget(this);
    lyricsStack_->setMaximumHeight(lyricsMaximumHeight);
    lyricsScroll_ = new QScrollArea(lyricsStack_);
    lyricsScroll_->setObjectName(QStringLiteral("immersiveLyricsScroll"));
    lyricsScroll_->setFrameShape(QFrame::NoFrame);
    lyricsScroll_->setWidgetResizable(true);
    lyricsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lyricsScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lyricsScroll_->setAttribute(Qt::WA_TranslucentBackground);
    lyricsScroll_->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget hands it over to the scroll area, which then
    // deletes it.
    lyrics_ = new ImmersiveLyricsContent;
    lyricsScroll_->setWidget(lyrics_);
    lyrics_->setAutoFillBackground(false); // the scroll area turns it on; the backdrop shows through
    lyricsSpinner_ = new Spinner(Spinner::Size::regular, lyricsStack_);
    QPalette spinnerPalette = lyricsSpinner_->palette();
    spinnerPalette.setColor(QPalette::WindowText, white);
    lyricsSpinner_->setPalette(spinnerPalette);
    noLyrics_ = whiteLabel(lyricsStack_, Theme::pixelSize(Theme::TextStyle::subheadline), 0.4);
    noLyrics_->setObjectName(QStringLiteral("noLyrics"));
    noLyrics_->setText(QStringLiteral("No lyrics available"));
    noLyrics_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lyricsStack_->addWidget(lyricsScroll_);
    lyricsStack_->addWidget(lyricsSpinner_);
    lyricsStack_->addWidget(noLyrics_);
    return lyricsStack_;
}

QWidget* ImmersiveNowPlayingView::buildControls() {
    auto* controls = new QWidget(this);
    // Kept as a member because the scene shades the area behind the controls and needs their
    // geometry.
    controls_ = controls;
    controls->setObjectName(QStringLiteral("immersiveControls"));
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(100, 16, 100, 40);
    column->setSpacing(12);
    column->addWidget(buildPositionRow());
    column->addWidget(buildTransportRow(), 0, Qt::AlignHCenter);
    column->addWidget(buildVolumeRow(), 0, Qt::AlignHCenter);
    return controls;
}

// While the user drags, the slider and the elapsed time belong to the pointer: isSeeking_ keeps
// showProgress away from them, and the player is told once, on release. Slider values are
// milliseconds, so 93500 stands for 93.5 s.
QWidget* ImmersiveNowPlayingView::buildPositionRow() {
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QFont digits = Theme::font(Theme::TextStyle::caption);
    elapsed_ = whiteTimeLabel(rowWidget, digits, Qt::AlignRight);
    elapsed_->setObjectName(QStringLiteral("elapsedTime"));
    total_ = whiteTimeLabel(rowWidget, digits, Qt::AlignLeft);
    total_->setObjectName(QStringLiteral("totalTime"));
    // Fixed in both directions, so the text changing every second repaints the label alone
    // instead of asking the whole window for a layout pass.
    for (QLabel* label : {elapsed_, total_}) {
        label->setFixedSize(44, QFontMetrics(digits).height());
    }
    position_ = whiteSlider(new PositionSlider(rowWidget));
    position_->setObjectName(QStringLiteral("positionSlider"));
    position_->setFocusPolicy(Qt::NoFocus);
    // A press without any movement must seek as well, so the position is already taken here and
    // not just in sliderMoved.
    connect(position_, &QSlider::sliderPressed, this, [this] {
        isSeeking_ = true;
        seekPosition_ = position_->value() / 1000.0;
        PlainText::setLabelText(elapsed_, formatDuration(seekPosition_));
    });
    // sliderMoved comes from dragging alone and not from setValue, so the updates in showProgress
    // are not mistaken for a seek.
    connect(position_, &QSlider::sliderMoved, this, [this](int value) {
        isSeeking_ = true;
        seekPosition_ = value / 1000.0;
        PlainText::setLabelText(elapsed_, formatDuration(seekPosition_));
    });
    // The flag falls after the seek, so a progress update sent during that call cannot pull the
    // thumb back to the old time.
    connect(position_, &QSlider::sliderReleased, this, [this] {
        seekTo(seekPosition_);
        isSeeking_ = false;
    });
    row->addWidget(elapsed_);
    row->addWidget(position_, 1);
    row->addWidget(total_);
    return rowWidget;
}

// The handlers change the queue or the player but not the look of the buttons. The symbols follow
// when NowPlayingManager reports the change to showShuffleAndRepeat or showPlaybackState.
QWidget* ImmersiveNowPlayingView::buildTransportRow() {
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(32);
    shuffle_ = symbolButton(rowWidget, QStringLiteral("shuffle"), 16, QStringLiteral("shuffle"));
    auto* previous = symbolButton(rowWidget, QStringLiteral("backward.end.alt.fill"), 22, QStringLiteral("previous"));
    playPause_ = symbolButton(rowWidget, QStringLiteral("play.circle.fill"), 44, QStringLiteral("playPause"));
    auto* next = symbolButton(rowWidget, QStringLiteral("forward.end.alt.fill"), 22, QStringLiteral("next"));
    repeat_ = symbolButton(rowWidget, QStringLiteral("repeat"), 16, QStringLiteral("repeat"));
    connect(shuffle_, &QToolButton::clicked, this, [this] {
        if (services_.queue) {
            PlaybackCommands::toggleShuffle(*services_.queue);
        }
    });
    PlaybackCommands::connectTransport(services_.player, previous, playPause_, next);
    connect(repeat_, &QToolButton::clicked, this, [this] {
        if (services_.queue) {
            PlaybackCommands::cycleRepeatMode(*services_.queue);
        }
    });
    for (QToolButton* button : {shuffle_, previous, playPause_, next, repeat_}) {
        row->addWidget(button);
    }
    return rowWidget;
}

QWidget* ImmersiveNowPlayingView::buildVolumeRow() {
    auto* rowWidget = new QWidget(this);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* low = new QLabel(rowWidget);
    Symbols::apply(low, QStringLiteral("speaker.fill"), 12, whiteAt(0.5));
    auto* high = new QLabel(rowWidget);
    Symbols::apply(high, QStringLiteral("speaker.wave.3.fill"), 12, whiteAt(0.5));
    volume_ = whiteSlider(new QSlider(Qt::Horizontal, rowWidget));
    volume_->setObjectName(QStringLiteral("volumeSlider"));
    volume_->setFocusPolicy(Qt::NoFocus);
    volume_->setRange(0, 1000);
    volume_->setFixedWidth(volumeSliderWidth);
    // valueChanged also fires when code sets the value, which is why showVolume blocks signals. A
    // slider value of 750 sends 0.75 to the player.
    connect(volume_, &QSlider::valueChanged, this, [this](int value) {
        if (services_.player) {
            services_.player->setVolume(static_cast<float>(value / 1000.0));
        }
    });
    row->addWidget(low);
    row->addWidget(volume_);
    row->addWidget(high);
    return rowWidget;
}

// Connects each signal to the method that reads the matching state. With `this` as the receiver,
// the connections end when the view is destroyed. A service that is null is skipped, and its part
// of the view keeps the defaults from the constructor.
void ImmersiveNowPlayingView::observe() {
    if (NowPlayingManager* now = services_.nowPlaying) {
        connect(now, &NowPlayingManager::currentTrackChanged, this, &ImmersiveNowPlayingView::showTrack);
        connect(now, &NowPlayingManager::artworkChanged, this, &ImmersiveNowPlayingView::showArtwork);
        // A repaint is enough here: the colour is part of the scene key, so paintEvent notices the
        // change and renders again. The empty qOverload picks update() among its overloads.
        connect(now, &NowPlayingManager::dominantColorChanged, this, qOverload<>(&QWidget::update));
        connect(now, &NowPlayingManager::lyricsChanged, this, &ImmersiveNowPlayingView::showLyrics);
        // Lyrics and their loading state arrive as separate signals, but the page to show depends
        // on both, so they lead to the same method.
        connect(now, &NowPlayingManager::lyricsStateChanged, this, &ImmersiveNowPlayingView::showLyrics);
        connect(now, &NowPlayingManager::playbackStateChanged, this, &ImmersiveNowPlayingView::showPlaybackState);
        connect(now, &NowPlayingManager::isShuffleEnabledChanged, this,
                &ImmersiveNowPlayingView::showShuffleAndRepeat);
        connect(now, &NowPlayingManager::repeatModeChanged, this, &ImmersiveNowPlayingView::showShuffleAndRepeat);
        connect(now, &NowPlayingManager::volumeChanged, this, &ImmersiveNowPlayingView::showVolume);
    }
    // The clock functions given to the lyrics keep a plain pointer to the progress manager, which
    // must therefore outlive them.
    if (PlaybackProgressManager* progress = services_.progress) {
        connect(progress, &PlaybackProgressManager::currentTimeChanged, this, &ImmersiveNowPlayingView::showProgress);
        connect(progress, &PlaybackProgressManager::durationChanged, this, &ImmersiveNowPlayingView::showDuration);
        lyrics_->setClock({[progress] { return progress->heardTimeNow(); }, [progress] { return progress->rate(); }});
    }
}

// Album, year and genre stand or fall with the album title: without one the line is hidden, even
// if a year or genre is known. With all three it reads like "Blue (1971) · Folk".
void ImmersiveNowPlayingView::showTrack() {
    const std::optional<Track> track = services_.nowPlaying ? services_.nowPlaying->currentTrack() : std::nullopt;
    PlainText::setLabelText(title_, track ? track->title : QStringLiteral("No Track"));
    PlainText::setLabelText(artist_, track ? PlaylistFileWriter::artistText(*track) : QString());
    const bool hasAlbum = track && track->albumTitle;
    albumLine_->setVisible(hasAlbum);
    if (hasAlbum) {
        PlainText::setLabelText(album_, *track->albumTitle);
        year_->setVisible(track->year.has_value());
        if (track->year) {
            PlainText::setLabelText(year_, QStringLiteral("(%1)").arg(*track->year));
        }
        // The dot leads in the genre and so depends on it alone; with no year the line reads "Blue
        // · Folk".
        dot_->setVisible(track->genreName.has_value());
        genre_->setVisible(track->genreName.has_value());
        if (track->genreName) {
            PlainText::setLabelText(genre_, *track->genreName);
        }
    }
}

void ImmersiveNowPlayingView::showArtwork() {
    const QImage image = services_.nowPlaying ? services_.nowPlaying->artwork() : QImage();
    // Drops the blurred picture of the previous artwork at once, so its memory is freed and the
    // next render makes a new one if there is artwork.
    backdrop_ = QImage();
    backdropKey_ = 0;
    QPixmap face(artworkSize, artworkSize);
    // What lies outside the rounded corners stays transparent and lets the scene show through.
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, artworkSize, artworkSize), 12, 12);
    if (!image.isNull()) {
        const QImage filled =
            image.scaled(artworkSize, artworkSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.setClipPath(rounded);
        // Centres the enlarged picture, so the overflow is cut equally on both sides. One twice as
        // wide as it is high is drawn from x = -artworkSize / 2.
        painter.drawImage(QPoint((artworkSize - filled.width()) / 2, (artworkSize - filled.height()) / 2), filled);
        // The property names the symbol on show, so it is cleared when real artwork takes its
        // place.
        artwork_->setProperty(Symbols::propertyName, QVariant());
    } else {
        painter.fillPath(rounded, whiteAt(0.1));
        // Leaves a margin of 80 px on each side of the symbol, matching the offset at which it is
        // drawn.
        const int inner = artworkSize - 2 * 80;
        painter.drawPixmap(80, 80, Symbols::pixmap(QStringLiteral("music.note"), inner, whiteAt(0.3)));
        artwork_->setProperty(Symbols::propertyName, QStringLiteral("music.note"));
    }
    // Painting has to end before the pixmap is handed to the label.
    painter.end();
    artwork_->setPixmap(face);
    update();
}

// Lyrics that are present win over the loading state, so they stay visible during a reload. The
// message is left for all other cases, including a missing manager.
void ImmersiveNowPlayingView::showLyrics() {
    NowPlayingManager* now = services_.nowPlaying;
    if (now && now->lyrics()) {
        lyrics_->setLyrics(*now->lyrics());
        // Gives new lyrics their position right away instead of waiting for the next change of
        // time.
        if (services_.progress) {
            lyrics_->setCurrentTime(services_.progress->currentTime());
        }
        lyricsStack_->setCurrentWidget(lyricsScroll_);
    } else if (now && now->lyricsState().kind == LoadingState::Kind::loading) {
        lyricsStack_->setCurrentWidget(lyricsSpinner_);
    } else {
        lyricsStack_->setCurrentWidget(noLyrics_);
    }
}

void ImmersiveNowPlayingView::showPlaybackState() {
    const bool playing = services_.nowPlaying && services_.nowPlaying->playbackState() == PlaybackState::playing;
    lyrics_->setPlaying(playing);
    const QString symbol = playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
    // Skips drawing the icon again when the symbol is already the right one, as other changes of
    // state may lead here too.
    if (Symbols::symbolName(playPause_) != symbol) {
        Symbols::apply(playPause_, symbol, white);
    }
}

void ImmersiveNowPlayingView::showShuffleAndRepeat() {
    const bool shuffle = services_.nowPlaying && services_.nowPlaying->isShuffleEnabled();
    Symbols::apply(shuffle_, QStringLiteral("shuffle"), shuffle ? white : whiteAt(0.4));
    const RepeatMode mode = services_.nowPlaying ? services_.nowPlaying->repeatMode() : RepeatMode::Off;
    // Repeating one track has its own symbol, and the other modes share the plain one. Off is told
    // apart by its 40 % opacity, so symbol and colour together show the mode.
    Symbols::apply(repeat_, mode == RepeatMode::One ? QStringLiteral("repeat.1") : QStringLiteral("repeat"),
                   mode == RepeatMode::Off ? whiteAt(0.4) : white);
    // Records the dimmed state as a property as well, where it can be read without looking at the
    // icon's pixels. It has to change together with the colour.
    shuffle_->setProperty("dimmed", !shuffle);
    repeat_->setProperty("dimmed", mode == RepeatMode::Off);
}

void ImmersiveNowPlayingView::showVolume() {
    const float volume = services_.nowPlaying ? services_.nowPlaying->volume() : 0.0f;
    // Without the blocker, setValue would send the volume back to the player, rounded to a
    // thousandth, and could set off another round of updates.
    const QSignalBlocker blocker(volume_);
    volume_->setValue(ControlValues::volumeSliderValue(volume));
}

// A missing manager and a length that is negative, infinite or not a number all count as 0, so
// callers need no checks of their own.
double ImmersiveNowPlayingView::duration() const {
    const double d = services_.progress ? services_.progress->duration() : 0.0;
    return std::isfinite(d) && d > 0 ? d : 0.0;
}

void ImmersiveNowPlayingView::showDuration() {
    // With no known length the slider still needs a range: 0 to 0.01 s.
    position_->setRange(0, ControlValues::seekRangeMilliseconds(duration()));
    PlainText::setLabelText(total_, formatDuration(duration()));
    // A new range changes what the slider can hold. A time of 200 s stops at the end of a 180 s
    // range, and once the length becomes 240 s the thumb has to be placed again.
    showProgress();
}

void ImmersiveNowPlayingView::showProgress() {
    const double time = services_.progress ? services_.progress->currentTime() : 0.0;
    // Comes before the check for a drag on purpose: the lyrics keep following what is playing
    // while the user looks for another position.
    lyrics_->setCurrentTime(time);
    if (isSeeking_) {
        return; // the thumb and the elapsed time follow the pointer until the drag ends
    }
    PlainText::setLabelText(elapsed_, formatDuration(time));
    // Limited to the slider's current maximum, so a time slightly past the end leaves the thumb at
    // the end. 61.2345 s gives 61234.
    const int value = ControlValues::seekMilliseconds(time, position_->maximum());
    if (position_->value() != value) {
        const QSignalBlocker blocker(position_);
        position_->setValue(value);
    }
}

// Takes seconds. A target before the start becomes 0, and one that is not finite is dropped before
// it reaches the player.
void ImmersiveNowPlayingView::seekTo(double seconds) {
    if (services_.player && std::isfinite(seconds)) {
        services_.player->seek(std::max(0.0, seconds));
    }
}

// The result says whether the key was used up. Space, Escape and the arrows return true even when
// the service behind them is missing, so they do not go on to something else; other keys return
// false. key() leaves out the modifiers, so Shift with Left seeks as Left does.
bool ImmersiveNowPlayingView::handleKey(QKeyCombination key) {
    const double time = services_.progress ? services_.progress->currentTime() : 0.0;
    switch (key.key()) {
    case Qt::Key_Space:
        if (services_.player) {
            PlaybackCommands::togglePlayPause(*services_.player);
        }
        return true;
    case Qt::Key_Escape:
        // Nothing of this view is used after the callback, which may close it.
        if (onClose_) {
            onClose_();
        }
        return true;
    case Qt::Key_Left:
        seekTo(PlaybackCommands::backwardTarget(time, seekStepSeconds));
        return true;
    case Qt::Key_Right:
        seekTo(PlaybackCommands::forwardTarget(time, services_.progress ? services_.progress->duration() : 0.0,
                                               seekStepSeconds));
        return true;
    default:
        return false;
    }
}

void ImmersiveNowPlayingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restarting the clock lets the gradient begin from its first diagonal whenever the view is
    // shown.
    animationClock_.start();
    frameTimer_.start();
}

void ImmersiveNowPlayingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stops the animation, so a hidden view costs no further frames.
    frameTimer_.stop();
}

void ImmersiveNowPlayingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The picture was made for the old size. It is cleared here and blurred again by the next
    // paint and not during the resize itself.
    backdrop_ = QImage();
    backdropKey_ = 0;
}

void ImmersiveNowPlayingView::advanceGradient() {
    // Eases from one diagonal to the other in 8 s and back again, for as long as it is shown.
    const qint64 cycle = 2LL * gradientPeriodMs;
    // Runs from 0 to 2 over a full cycle, and the part above 1 is mirrored for the way back. With
    // 8 s each way, 10 s gives 1.25, mirrored to 0.75 and eased to 0.875. Taking the position from
    // the clock and not from a count of frames keeps the speed steady when frames are late.
    const double at = static_cast<double>(animationClock_.elapsed() % cycle) / gradientPeriodMs;
    gradientPhase_ = easeInOut(at <= 1 ? at : 2 - at);
    update();
}

// Collects what the picture in scene_ depends on. paintEvent renders again when a field differs,
// so anything new that renderScene draws from must be added here, or the old picture would stay.
ImmersiveNowPlayingView::SceneKey ImmersiveNowPlayingView::currentSceneKey() const {
    SceneKey key;
    key.phase = gradientPhase_;
    key.size = size();
    key.devicePixelRatio = devicePixelRatio();
    // The cache key identifies the image content without comparing pixels; 0 stands for no
    // manager.
    key.artwork = services_.nowPlaying ? services_.nowPlaying->artwork().cacheKey() : 0;
    const std::optional<QColor> dominant = services_.nowPlaying ? services_.nowPlaying->dominantColor() : std::nullopt;
    key.dominant = dominant ? dominant->rgba() : 0;
    key.controls = controls_->geometry();
    return key;
}

// Paints the layers from back to front: black or the blurred artwork, the tinted gradient, then
// the shade behind the controls. It fills the whole image, so nothing of the previous scene needs
// clearing.
void ImmersiveNowPlayingView::renderScene() {
    const qreal ratio = devicePixelRatio();
    // The image is sized in device pixels to stay sharp on scaled screens: 800 × 600 at a ratio of
    // 1.5 needs 1200 × 900.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (scene_.size() != pixels) {
        scene_ = QImage(pixels, QImage::Format_RGB32);
    }
    // With the ratio set, the painter below works in the widget's own coordinates, so rect() and
    // the geometry of the controls fit as they are.
    scene_.setDevicePixelRatio(ratio);
    ++sceneRenders_;
    QPainter painter(&scene_);
    const QImage artwork = services_.nowPlaying ? services_.nowPlaying->artwork() : QImage();
    if (artwork.isNull()) {
        painter.fillRect(rect(), Qt::black);
    } else {
        // The blur is the costly step, so it is kept between frames and repeated for new artwork
        // or a new size alone. A moving gradient reuses it.
        if (backdrop_.isNull() || backdropKey_ != artwork.cacheKey() || backdrop_.size() != size()) {
            backdrop_ = ArtworkBlur::backdrop(artwork, size());
            backdropKey_ = artwork.cacheKey();
            ++blurCount_;
        }
        painter.drawImage(0, 0, backdrop_);
    }
    // For a width of 1000 the gradient runs from x = 1000 to x = 0 at phase 0, straight down at x
    // = 500 at phase 0.5, and from 0 to 1000 at phase 1.
    const double w = width();
    const double h = height();
    // Top-trailing to bottom-leading at phase 0, top-leading to bottom-trailing at phase 1.
    QLinearGradient gradient(QPointF(w * (1 - gradientPhase_), 0), QPointF(w * gradientPhase_, h));
    const std::optional<QColor> dominant = services_.nowPlaying ? services_.nowPlaying->dominantColor() : std::nullopt;
    // Blue stands in when no dominant colour is known. The tint is strongest in the corner where
    // the gradient starts, and the black stops after it darken the rest.
    gradient.setColorAt(0, Theme::withOpacity(dominant.value_or(QColor(Qt::blue)), 0.3));
    gradient.setColorAt(0.5, Theme::withOpacity(Qt::black, 0.6));
    gradient.setColorAt(1, Theme::withOpacity(Qt::black, 0.8));
    painter.fillRect(rect(), gradient);
    // The controls sit on a shade that darkens towards the bottom edge.
    const QRect controls = controls_->geometry();
    QLinearGradient shade(controls.topLeft(), controls.bottomLeft());
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, Theme::withOpacity(Qt::black, 0.6));
    painter.fillRect(controls, shade);
}

// Renders the scene if its key has changed and then copies just the exposed parts. When the
// elapsed time changes between two frames, the area of that label is copied and nothing is drawn
// anew.
void ImmersiveNowPlayingView::paintEvent(QPaintEvent* event) {
    const SceneKey key = currentSceneKey();
    if (scene_.isNull() || key != sceneKey_) {
        renderScene();
        // Stored once the scene is drawn, so the key describes what scene_ holds.
        sceneKey_ = key;
    }
    QPainter painter(this);
    const qreal ratio = scene_.devicePixelRatio();
    for (const QRect& area : event->region()) {
        // The target is in widget coordinates and the source in device pixels. At a ratio of 2, an
        // area of 100 × 50 at (10, 20) is read from 200 × 100 at (20, 40).
        painter.drawImage(area, scene_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }
}
