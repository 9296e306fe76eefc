/*
 * Builds the control bar's track group and keeps it in step with playback. The constructor creates
 * the child widgets, connects the signals and then runs updateTrack once, so the group is filled
 * before a signal arrives. A change of track refreshes the texts, badge, cover, heart and station
 * line together, while new artwork redraws just the cover and a radio state change just the
 * station line. A click on the heart goes to the player, and the heart itself is redrawn the next
 * time updateTrack runs.
 */
#include "views/player/TrackInfoView.h"

#include "playback/NowPlayingManager.h"
#include "playback/PlayerManager.h"
#include "playback/RadioManager.h"
#include "ui/PaletteFollower.h"
#include "ui/ElidedLabel.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/player/TrackCoverView.h"
#include "views/player/TrackFormatText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Handed over as a function, not as a finished string, so the style can be worked out again from
// another palette. The text gets the full accent colour and the background the same hue at low
// opacity: an accent of #3366cc gives "color: #3366cc" and a background starting "rgba(51, 102,
// 204".
QString badgeStyle(const QPalette& palette) {
    const QColor accent = Theme::accent(palette);
    const QColor back = Theme::withOpacity(accent, 0.15);
    return QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 3px; "
                          "padding: 1px 5px; }")
        .arg(accent.name())
        .arg(back.red())
        .arg(back.green())
        .arg(back.blue())
        .arg(back.alphaF());
}

void setForeground(QWidget* widget, const QColor& color) {
    PaletteFollower::useTextColour(widget, color);
}

} // namespace

TrackInfoView::TrackInfoView(NowPlayingManager& nowPlaying, PlayerManager& player, RadioManager* radio,
                             QWidget* parent)
    : QWidget(parent), nowPlaying_(nowPlaying), player_(player), radio_(radio) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    cover_ = new TrackCoverView(this);
    row->addWidget(cover_, 0, Qt::AlignVCenter);
    row->addWidget(buildText(), 0, Qt::AlignVCenter);
    heart_ = new QToolButton(this);
    heart_->setObjectName(QStringLiteral("favorite"));
    heart_->setAutoRaise(true);
    heart_->setIconSize(QSize(16, 16));
    connect(heart_, &QToolButton::clicked, this, &TrackInfoView::toggleFavorite);
    row->addWidget(heart_, 0, Qt::AlignVCenter);

    connect(&nowPlaying_, &NowPlayingManager::currentTrackChanged, this, &TrackInfoView::updateTrack);
    connect(&nowPlaying_, &NowPlayingManager::artworkChanged, this, &TrackInfoView::updateCover);
    // Without a radio manager nothing is connected, and updateRadio keeps the station line hidden
    // through its own null check.
    if (radio_) {
        connect(radio_, &RadioManager::stateChanged, this, &TrackInfoView::updateRadio);
    }
    // Has to stay last: updateTrack writes to the cover, labels, badge and heart without null
    // checks, so they must exist by now.
    updateTrack();
}

QWidget* TrackInfoView::buildText() {
    auto* column = new QWidget(this);
    column->setMinimumWidth(textMinimumWidth);
    column->setMaximumWidth(textMaximumWidth);
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    title_ = new ElidedLabel(QString(), column);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    title_->setObjectName(QStringLiteral("trackTitle"));
    title_->setFont(Theme::font(Theme::TextStyle::body, QFont::DemiBold));
    layout->addWidget(title_);

    auto* artistRow = new QHBoxLayout;
    artistRow->setSpacing(6);
    artist_ = new ElidedLabel(QString(), column);
    artist_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    artist_->setObjectName(QStringLiteral("trackArtist"));
    artist_->setFont(Theme::font(Theme::TextStyle::subheadline));
    setForeground(artist_, Theme::secondary());
    // The artist takes the stretch and the badge none, so in a narrow column the badge keeps its
    // width and the artist's name gives way.
    artistRow->addWidget(artist_, 1);
    badge_ = new QLabel(column);
    badge_->setObjectName(QStringLiteral("qualityBadge"));
    badge_->setTextFormat(Qt::PlainText);
    QFont badgeFont = Theme::font(Theme::TextStyle::caption);
    badgeFont.setPixelSize(9);
    badgeFont.setBold(true);
    badge_->setFont(badgeFont);
    PaletteFollower::useStyleSheet(badge_, badgeStyle);
    // Hidden explicitly, so showing the window does not reveal an empty badge; updateTrack shows
    // it once there is a text.
    badge_->hide();
    artistRow->addWidget(badge_, 0);
    layout->addLayout(artistRow);

    radioLine_ = new QWidget(column);
    radioLine_->setObjectName(QStringLiteral("radioLine"));
    auto* radioRow = new QHBoxLayout(radioLine_);
    radioRow->setContentsMargins(0, 0, 0, 0);
    radioRow->setSpacing(4);
    auto* antenna = new QLabel(radioLine_);
    Symbols::apply(antenna, QStringLiteral("antenna.radiowaves.left.and.right"),
                   Theme::pixelSize(Theme::TextStyle::caption2), Theme::accent());
    radioRow->addWidget(antenna);
    station_ = new ElidedLabel(QString(), radioLine_);
    station_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    station_->setObjectName(QStringLiteral("stationName"));
    station_->setFont(Theme::font(Theme::TextStyle::caption2));
    setForeground(station_, Theme::accent());
    radioRow->addWidget(station_, 1);
    // Hiding the container takes the antenna and the station name away together, and updateRadio
    // switches both through it.
    radioLine_->hide();
    layout->addWidget(radioLine_);
    return column;
}

QLabel* TrackInfoView::titleLabel() const {
    return title_;
}

QLabel* TrackInfoView::artistLabel() const {
    return artist_;
}

QLabel* TrackInfoView::stationLabel() const {
    return station_;
}

QString TrackInfoView::artistLine(const std::optional<Track>& track) {
    if (!track) {
        return unknownArtist;
    }
    if (track->albumArtistName) {
        return *track->albumArtistName;
    }
    return track->artistName.value_or(unknownArtist);
}

std::optional<QString> TrackInfoView::qualityBadgeText(const std::optional<Track>& track) {
    return TrackFormatText::qualityBadge(track);
}

// The click carries no track, so the current one is read at that moment. The guard repeats the
// condition under which updateHeart enables the button, because this method is public and can be
// called without it: no track, or an id of 0 or below, does nothing.
void TrackInfoView::toggleFavorite() {
    const std::optional<Track>& track = nowPlaying_.currentTrack();
    if (!track || track->id <= 0) {
        return;
    }
    player_.toggleFavorite(*track);
}

void TrackInfoView::updateTrack() {
    const std::optional<Track>& track = nowPlaying_.currentTrack();
    title_->setPlainText(track ? track->title : noTrackTitle);
    artist_->setPlainText(artistLine(track));
    const std::optional<QString> badge = qualityBadgeText(track);
    // Without a badge the previous text stays in the label, which does no harm because the next
    // statement hides it.
    if (badge) {
        badge_->setText(*badge);
    }
    badge_->setVisible(badge.has_value());
    updateCover();
    updateHeart();
    updateRadio();
}

// Artwork and track id are read together here, whichever signal asked for the update. Without a
// track the cover gets an empty id instead of a made-up number.
void TrackInfoView::updateCover() {
    const std::optional<Track>& track = nowPlaying_.currentTrack();
    cover_->show(nowPlaying_.artwork(), track ? std::optional<std::int64_t>(track->id) : std::nullopt);
}

void TrackInfoView::updateRadio() {
    // The order matters: the pointer is tested before it is used, and the station's presence is
    // part of the condition because its name is dereferenced below.
    const bool on = radio_ && radio_->isActive() && radio_->activeStation();
    if (on) {
        station_->setPlainText(radio_->activeStation()->name);
    }
    radioLine_->setVisible(on);
}

void TrackInfoView::updateHeart() {
    const std::optional<Track>& track = nowPlaying_.currentTrack();
    // No track counts as not favourite, so an empty player shows the outlined heart, disabled
    // further down.
    const bool favorite = track && track->isFavorite;
    if (favorite) {
        Symbols::apply(heart_, QStringLiteral("heart.fill"), Theme::system(Theme::SystemColor::pink));
    } else {
        Symbols::apply(heart_, QStringLiteral("heart"), Theme::secondary());
    }
    heart_->setToolTip(favorite ? QStringLiteral("Remove from Favorites") : QStringLiteral("Add to Favorites"));
    heart_->setAccessibleName(heart_->toolTip()); // read out as the heart fills and empties
    // Outside files have no favourite flag: the player ignores the toggle, so it is not offered.
    heart_->setEnabled(track && track->id > 0);
}
