/*
 * Builds the playback strip and keeps it in step with the player. Commands go out through the
 * player and the queue; what the widgets show comes back through signals of the now-playing mirror
 * and the progress manager, each answered by an update method that reads the current value again.
 * Between a command and its signal the mirror may still hold the old value, so the seek drag and
 * the mute state are kept here. Values set from the models are written to the sliders with signals
 * blocked, which keeps them from returning as user commands.
 */
#include "views/player/PlayerControlBar.h"

#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/Formatting.h"
#include "ui/PaletteFollower.h"
#include "ui/Divider.h"
#include "ui/JumpToClickStyle.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TimeLabel.h"
#include "views/player/ControlValues.h"
#include "views/player/PlaybackCommands.h"
#include "views/player/SeekArea.h"
#include "views/player/TrackInfoView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Side of the shuffle and repeat buttons in pixels. Half of it is the corner radius, 12 of 24,
// which turns the square button into a disc; size and radius have to change together.
constexpr int badgeSide = 24;

// The keyboard's ring: the buttons draw no frame of their own, so the focused one gets one.
QString focusRingStyle(int radius) {
    return QStringLiteral("QToolButton:focus { border: 2px solid palette(highlight); border-radius: %1px; }")
        .arg(radius);
}

QString plainButtonStyle() {
    return QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; } ") +
           focusRingStyle(4);
}

// The shuffle and repeat badges: a pale blue disc behind the symbol while the mode is on.
QString badgeStyle(bool active) {
    // Each state returns a complete style sheet, focus ring included, because setStyleSheet
    // replaces the earlier one as a whole.
    if (!active) {
        return plainButtonStyle();
    }
    const QColor back = Theme::withOpacity(Theme::system(Theme::SystemColor::blue), 0.15);
    return QStringLiteral("QToolButton { border: none; padding: 0px; border-radius: %1px; "
                          "background: rgba(%2, %3, %4, %5); } ")
               .arg(badgeSide / 2)
               .arg(back.red())
               .arg(back.green())
               .arg(back.blue())
               .arg(back.alphaF()) +
           focusRingStyle(badgeSide / 2);
}

QWidget* shortDivider(QWidget* parent) {
    auto* line = new Divider(Qt::Vertical, parent);
    line->setFixedHeight(24);
    return line;
}

// Fixed in both directions, so a new text repaints the label and never asks for a layout pass.
QLabel* timeLabel(const QString& name, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new TimeLabel(parent);
    label->setText(QStringLiteral("0:00"));
    label->setObjectName(name);
    label->setFont(Theme::font(Theme::TextStyle::caption2));
    Theme::useSecondaryText(label);
    label->setAlignment(alignment | Qt::AlignVCenter);
    const QFontMetrics metrics(label->font());
    // The width is measured with the longest expected form, hours included, so passing from 9:59
    // to 10:00 or beyond an hour doesn't shift the seek slider beside it.
    label->setFixedSize(std::max(32, metrics.horizontalAdvance(QStringLiteral("00:00:00"))), metrics.height());
    return label;
}

} // namespace

PlayerControlBar::PlayerControlBar(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    // These four are dereferenced below and in the handlers without another check, and the
    // assertion does nothing in a release build. The caller has to supply them and keep them alive
    // as long as the bar.
    Q_ASSERT(services_.nowPlaying && services_.player && services_.queue && services_.progress);
    setObjectName(QStringLiteral("PlayerControlBar"));
    setFixedHeight(barHeight);
    setAutoFillBackground(true);
    PaletteFollower::follow(this, QPalette::Window, [](const QPalette& p) {
        return Theme::blend(p.color(QPalette::Window), p.color(QPalette::Base), 0.5);
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(12);
    trackInfo_ = new TrackInfoView(*services_.nowPlaying, *services_.player, services_.radio, this);
    row->addWidget(trackInfo_);
    row->addWidget(shortDivider(this));
    shuffle_ = addButton(QStringLiteral("shuffle"), &PlayerControlBar::toggleShuffle);
    // Previous and next pass no action, since the bar has no method of its own for them; they are
    // connected straight to the player below.
    previous_ = addButton(QStringLiteral("previous"), nullptr);
    playPause_ = addButton(QStringLiteral("playPause"), &PlayerControlBar::togglePlayPause);
    next_ = addButton(QStringLiteral("next"), nullptr);
    repeat_ = addButton(QStringLiteral("repeat"), &PlayerControlBar::cycleRepeatMode);
    connect(previous_, &QToolButton::clicked, this, [this] { services_.player->previous(); });
    connect(next_, &QToolButton::clicked, this, [this] { services_.player->next(); });
    row->addWidget(shuffle_);
    row->addWidget(previous_);
    row->addWidget(playPause_);
    row->addWidget(next_);
    row->addWidget(repeat_);
    row->addWidget(buildSeekGroup(), 1);
    row->addWidget(shortDivider(this));
    row->addWidget(buildVolumeGroup());
    nowPlayingPanel_ = addButton(QStringLiteral("nowPlayingPanel"), &PlayerControlBar::toggleNowPlayingPanel);
    queuePanel_ = addButton(QStringLiteral("queuePanel"), &PlayerControlBar::toggleQueuePanel);
    row->addWidget(nowPlayingPanel_);
    row->addWidget(queuePanel_);

    const int transport = Theme::pixelSize(Theme::TextStyle::title3) + 3;
    previous_->setIconSize(QSize(transport, transport));
    next_->setIconSize(QSize(transport, transport));
    playPause_->setIconSize(QSize(28, 28));
    for (QToolButton* badge : {shuffle_, repeat_}) {
        badge->setFixedSize(badgeSide, badgeSide);
        badge->setIconSize(QSize(14, 14));
    }
    nowPlayingPanel_->setIconSize(QSize(16, 16));
    queuePanel_->setIconSize(QSize(16, 16));
    previous_->setToolTip(QStringLiteral("Previous Track"));
    previous_->setAccessibleName(QStringLiteral("Previous track"));
    // The previous and next symbols don't depend on any state, so they are set once here. The
    // other buttons get theirs from the update methods called at the end of the constructor.
    Symbols::apply(previous_, QStringLiteral("backward.end.alt.fill"), this->palette().color(QPalette::WindowText));
    next_->setToolTip(QStringLiteral("Next Track"));
    next_->setAccessibleName(QStringLiteral("Next track"));
    Symbols::apply(next_, QStringLiteral("forward.end.alt.fill"), this->palette().color(QPalette::WindowText));

    // The signals report only later changes, so each value is also read once here. This has to
    // follow the building of all widgets, because the update methods use them unchecked. With a
    // track already present, updateTrack reaches updateTime before updateDuration has set a range;
    // updateDuration then places the knob again with the right one.
    connectModels();
    updateTrack();
    updatePlaybackState();
    updateShuffle();
    updateRepeat();
    updateVolume();
    updateDuration();
    updateTime();
    refreshPanelButtons();
}

// Makes a frameless button that the keyboard reaches by Tab. A null action leaves the click
// unconnected, for the caller to wire up. The caller also places the button in a layout and gives
// it its symbol and icon size.
QToolButton* PlayerControlBar::addButton(const QString& name, void (PlayerControlBar::*action)()) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus); // a click leaves the focus where it was
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(plainButtonStyle());
    if (action) {
        connect(button, &QToolButton::clicked, this, [this, action] { (this->*action)(); });
    }
    return button;
}

QWidget* PlayerControlBar::buildSeekGroup() {
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("seekGroup"));
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    elapsed_ = timeLabel(QStringLiteral("elapsed"), Qt::AlignRight, group);
    seekArea_ = new SeekArea(group);
    length_ = timeLabel(QStringLiteral("length"), Qt::AlignLeft, group);
    layout->addWidget(elapsed_);
    layout->addWidget(seekArea_, 1);
    layout->addWidget(length_);

    QSlider* slider = seekArea_->slider();
    // Press, move and release form one drag: the press opens it, moves only change the pending
    // position, and the release sends a single seek. Clicks on the area and slider actions such as
    // keys take their own paths and don't open a drag.
    connect(slider, &QSlider::sliderPressed, this, [this] { seekEditingChanged(true); });
    connect(slider, &QSlider::sliderReleased, this, [this] { seekEditingChanged(false); });
    connect(slider, &QSlider::sliderMoved, this, &PlayerControlBar::onSliderMoved);
    connect(seekArea_, &SeekArea::clicked, this, &PlayerControlBar::seekToClick);
    connect(slider, &QSlider::actionTriggered, this, &PlayerControlBar::onSliderAction);
    return group;
}

QWidget* PlayerControlBar::buildVolumeGroup() {
    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("volumeGroup"));
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    mute_ = addButton(QStringLiteral("mute"), &PlayerControlBar::toggleMute);
    // addButton makes the button a child of the bar; it belongs to this group, whose layout places
    // it.
    mute_->setParent(group);
    mute_->setIconSize(QSize(14, 14));
    volume_ = new QSlider(Qt::Horizontal, group);
    volume_->setObjectName(QStringLiteral("volumeSlider"));
    volume_->setAccessibleName(QStringLiteral("Volume slider"));
    volume_->setFocusPolicy(Qt::StrongFocus);
    // The slider counts thousandths of full volume: 500 stands for 0.5, and one key step of 50 for
    // 0.05.
    volume_->setRange(0, 1000);
    volume_->setSingleStep(volumeKeyStep);
    volume_->setPageStep(volumeKeyStep * 2);
    volume_->setMinimumWidth(volumeSliderMinimum);
    volume_->setMaximumWidth(volumeSliderMaximum);
    JumpToClickStyle::apply(volume_);
    // valueChanged covers dragging, keys and clicks alike, but it also fires for setValue from
    // code. That is why showVolume blocks the slider's signals when it moves the knob.
    connect(volume_, &QSlider::valueChanged, this,
            [this](int value) { volumeSliderChanged(static_cast<double>(value) / 1000.0); });
    layout->addWidget(mute_);
    layout->addWidget(volume_);
    return group;
}

void PlayerControlBar::connectModels() {
    NowPlayingManager* nowPlaying = services_.nowPlaying;
    connect(nowPlaying, &NowPlayingManager::currentTrackChanged, this, &PlayerControlBar::updateTrack);
    connect(nowPlaying, &NowPlayingManager::playbackStateChanged, this, &PlayerControlBar::updatePlaybackState);
    connect(nowPlaying, &NowPlayingManager::isShuffleEnabledChanged, this, &PlayerControlBar::updateShuffle);
    connect(nowPlaying, &NowPlayingManager::repeatModeChanged, this, &PlayerControlBar::updateRepeat);
    connect(nowPlaying, &NowPlayingManager::volumeChanged, this, &PlayerControlBar::updateVolume);
    connect(services_.progress, &PlaybackProgressManager::currentTimeChanged, this, &PlayerControlBar::updateTime);
    connect(services_.progress, &PlaybackProgressManager::durationChanged, this, &PlayerControlBar::updateDuration);
}

QSlider* PlayerControlBar::seekSlider() const {
    return seekArea_->slider();
}

// Supply all four functions or none. The toggles test only the reader of their own panel and then
// call the setters untested, and calling an empty std::function throws.
void PlayerControlBar::setPanelFlags(PanelFlags flags) {
    panels_ = std::move(flags);
    refreshPanelButtons();
}

// ---- actions

void PlayerControlBar::togglePlayPause() {
    // The player's own state, read once under its lock, decides; the look follows the mirror.
    if (services_.player->playbackState() == PlaybackState::playing) {
        services_.player->pause();
    } else {
        services_.player->play();
    }
}

void PlayerControlBar::toggleShuffle() {
    PlaybackCommands::toggleShuffle(*services_.queue);
}

void PlayerControlBar::cycleRepeatMode() {
    PlaybackCommands::cycleRepeatMode(*services_.queue);
}

void PlayerControlBar::seekEditingChanged(bool editing) {
    if (editing) {
        isSeeking_ = true;
        // The drag starts from the playing position, so a press released without a move seeks to
        // the time read at the press.
        seekPosition_ = services_.progress->currentTime();
        showElapsed(seekPosition_);
        return;
    }
    if (!isSeeking_) {
        return; // the drag belonged to a track that has been replaced since
    }
    // The flag has to fall before updateTime, which otherwise returns early and leaves the dragged
    // time on the label.
    isSeeking_ = false;
    services_.player->seek(seekPosition_);
    updateTime();
}

// Slider values are milliseconds and positions are seconds: 83500 becomes 83.5. Without an open
// drag the move is ignored, as when the track changed while the knob was still held.
void PlayerControlBar::onSliderMoved(int value) {
    if (!isSeeking_) {
        return;
    }
    seekPosition_ = static_cast<double>(value) / 1000.0;
    showElapsed(seekPosition_);
}

void PlayerControlBar::onSliderAction(int action) {
    // A key or the wheel moved the knob (a drag is handled by its release): seek to where it is.
    QSlider* slider = seekSlider();
    if (action == QAbstractSlider::SliderMove || slider->isSliderDown() || !seekTrackId_) {
        return;
    }
    // When actionTriggered is emitted, Qt has already adjusted sliderPosition but not yet value,
    // so value() would still give the place before the key press.
    services_.player->seek(static_cast<double>(slider->sliderPosition()) / 1000.0);
}

void PlayerControlBar::seekToClick(double x, double width) {
    double fraction = x / width;
    if (std::isnan(fraction)) {
        fraction = 0;
    }
    fraction = std::clamp(fraction, 0.0, 1.0);
    const double duration = services_.progress->duration();
    const double length = std::isfinite(duration) ? std::max(duration, 0.01) : 0.01;
    services_.player->seek(fraction * length);
}

// Muting remembers the published volume and sends 0; unmuting sends the remembered one back. From
// 0.6, the first call stores 0.6 and sends 0, the second sends 0.6. The flag changes before
// updateVolume, so icon and tooltip switch at once even if the mirror still holds the old volume.
void PlayerControlBar::toggleMute() {
    if (isMuted_) {
        isMuted_ = false;
        services_.player->setVolume(previousVolume_);
    } else {
        isMuted_ = true;
        previousVolume_ = services_.nowPlaying->volume();
        services_.player->setVolume(0);
    }
    updateVolume();
}

void PlayerControlBar::volumeSliderChanged(double value) {
    const auto volume = static_cast<float>(value);
    services_.player->setVolume(volume);
    // Any audible volume ends the mute, so the next press of the button mutes again instead of
    // restoring the remembered volume. At 0 the flag stays as it was, and the icon follows when
    // the mirror reports the change.
    if (volume > 0) {
        isMuted_ = false;
        // The mirror still holds the old volume; the knob stays where the user put it.
        showVolume(volume, false);
    }
}

// The bounds belong to the louder step: 0.32 gives one wave, 0.33 two, 0.66 three. The mute flag
// wins over any volume, which matters while the mirror hasn't yet reported the 0.
QString PlayerControlBar::volumeIconName(bool isMuted, float volume) {
    if (isMuted || volume == 0.0f) {
        return QStringLiteral("speaker.slash.fill");
    }
    if (volume < 0.33f) {
        return QStringLiteral("speaker.wave.1.fill");
    }
    if (volume < 0.66f) {
        return QStringLiteral("speaker.wave.2.fill");
    }
    return QStringLiteral("speaker.wave.3.fill");
}

// Together with toggleQueuePanel this keeps one rule: the queue is not left open without the
// now-playing panel. Hiding now playing therefore hides the queue too, while showing it leaves the
// queue as it is. Without a flag reader the click does nothing.
void PlayerControlBar::toggleNowPlayingPanel() {
    if (!panels_.showNowPlaying) {
        return;
    }
    const bool show = !panels_.showNowPlaying();
    panels_.setShowNowPlaying(show);
    if (!show) {
        panels_.setShowQueue(false);
    }
    refreshPanelButtons();
}

void PlayerControlBar::toggleQueuePanel() {
    if (!panels_.showQueue) {
        return;
    }
    const bool show = !panels_.showQueue();
    panels_.setShowQueue(show);
    // The other half of the rule: opening the queue opens the now-playing panel as well, and
    // closing it leaves that panel open.
    if (show) {
        panels_.setShowNowPlaying(true);
    }
    refreshPanelButtons();
}

// ---- looks

void PlayerControlBar::updateTrack() {
    const std::optional<Track>& track = services_.nowPlaying->currentTrack();
    const bool hasTrack = track.has_value();
    previous_->setEnabled(hasTrack);
    playPause_->setEnabled(hasTrack);
    next_->setEnabled(hasTrack);
    const std::optional<std::int64_t> id = track ? std::optional<std::int64_t>(track->id) : std::nullopt;
    // Only a different id resets the seek area. If the same track is published again, say with
    // changed details, a drag in progress goes on.
    if (id != seekTrackId_) {
        // A new track starts with a fresh seek area: a drag of the old one is dropped unsent.
        seekTrackId_ = id;
        // Cleared before updateTime, which would otherwise keep the old drag's time. The release
        // that comes later finds no open drag and sends no seek.
        isSeeking_ = false;
        updateTime();
    }
}

// Any state other than playing shows the play symbol. The button carries no text, so its
// accessible name has to change along with the symbol.
void PlayerControlBar::updatePlaybackState() {
    const bool playing = services_.nowPlaying->playbackState() == PlaybackState::playing;
    Symbols::apply(playPause_, playing ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill"),
                   palette().color(QPalette::WindowText));
    const QString text = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    playPause_->setToolTip(text);
    playPause_->setAccessibleName(text);
}

void PlayerControlBar::updateShuffle() {
    const bool on = services_.nowPlaying->isShuffleEnabled();
    Symbols::apply(shuffle_, QStringLiteral("shuffle"),
                   on ? Theme::system(Theme::SystemColor::blue) : Theme::secondary(palette()));
    shuffle_->setStyleSheet(badgeStyle(on));
    shuffle_->setToolTip(on ? QStringLiteral("Shuffle: On") : QStringLiteral("Shuffle: Off"));
    shuffle_->setAccessibleName(on ? QStringLiteral("Shuffle on") : QStringLiteral("Shuffle off"));
}

void PlayerControlBar::updateRepeat() {
    const RepeatMode mode = services_.nowPlaying->repeatMode();
    const bool on = mode != RepeatMode::Off;
    Symbols::apply(repeat_, mode == RepeatMode::One ? QStringLiteral("repeat.1") : QStringLiteral("repeat"),
                   on ? Theme::system(Theme::SystemColor::blue) : Theme::secondary(palette()));
    repeat_->setStyleSheet(badgeStyle(on));
    switch (mode) {
    case RepeatMode::Off:
        repeat_->setToolTip(QStringLiteral("Repeat: Off"));
        repeat_->setAccessibleName(QStringLiteral("Repeat off"));
        break;
    case RepeatMode::One:
        repeat_->setToolTip(QStringLiteral("Repeat: One"));
        repeat_->setAccessibleName(QStringLiteral("Repeat one"));
        break;
    case RepeatMode::All:
        repeat_->setToolTip(QStringLiteral("Repeat: All"));
        repeat_->setAccessibleName(QStringLiteral("Repeat all"));
        break;
    }
}

void PlayerControlBar::updateVolume() {
    showVolume(services_.nowPlaying->volume(), true);
}

// Brings icon, tooltips and spoken texts to the given volume. With moveKnob false the knob is left
// alone, for a value that came from the slider itself; even with true it stays put while the user
// holds it, so a late report can't pull it away.
void PlayerControlBar::showVolume(float volume, bool moveKnob) {
    const QString icon = volumeIconName(isMuted_, volume);
    // The icon changes only at a few volumes, so most steps of a drag skip setting it again.
    if (Symbols::symbolName(mute_) != icon) {
        Symbols::apply(mute_, icon, Theme::secondary(palette()));
    }
    mute_->setToolTip(isMuted_ ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
    mute_->setAccessibleName(mute_->toolTip());
    const int value = ControlValues::volumeSliderValue(volume);
    if (moveKnob && !volume_->isSliderDown() && volume_->value() != value) {
        const QSignalBlocker quiet(volume_); // the published value, not a choice of the user
        volume_->setValue(value);
    }
    volume_->setToolTip(ControlValues::volumeTooltip(volume));
    volume_->setAccessibleDescription(QString::number(ControlValues::wholePercent(volume)) +
                                      QStringLiteral(" percent"));
}

void PlayerControlBar::updateDuration() {
    const double duration = services_.progress->duration();
    length_->setText(formatDuration(duration));
    const int range = ControlValues::seekRangeMilliseconds(duration);
    // seekRange_ starts at -1, so a first range of 0 still counts as a change and is set. Signals
    // are blocked because a smaller range can also move the slider's value.
    if (range != seekRange_) {
        seekRange_ = range;
        const QSignalBlocker quiet(seekSlider());
        seekSlider()->setRange(0, range);
    }
    // Runs even if the range is unchanged: the spoken description includes the duration, and the
    // knob has to be placed again within a new range.
    updateTime();
}

// The 0.5 s tick: two label texts and the knob, nothing else.
void PlayerControlBar::updateTime() {
    const double time = services_.progress->currentTime();
    QSlider* slider = seekSlider();
    // Whole seconds: the same text most ticks, and setting it sends an accessibility event each time.
    // The text is only made, and set, when the seconds it tells change.
    const double duration = services_.progress->duration();
    const std::pair<int, int> seconds(ControlValues::wholeSeconds(time), ControlValues::wholeSeconds(duration));
    if (seconds != spokenSeconds_) {
        spokenSeconds_ = seconds;
        slider->setAccessibleDescription(ControlValues::seekAccessibleValue(time, duration));
    }
    // The return comes after the description, so the spoken text keeps following playback during a
    // drag; only the label and the knob are held.
    if (isSeeking_) {
        return; // the dragged knob and its time stay where the user holds them
    }
    showElapsed(time);
    // The range is still -1 when updateTrack calls this from the constructor, hence the floor of
    // 0.
    const int value = ControlValues::seekMilliseconds(time, std::max(seekRange_, 0));
    // The knob can still be held after its drag was dropped by a track change; it then waits for
    // the release, while the elapsed label already follows the new track.
    if (!slider->isSliderDown() && slider->value() != value) {
        const QSignalBlocker quiet(slider);
        slider->setValue(value);
    }
}

// Serves both the tick and the drag. Several positions within one second give the same text, and
// comparing first spares the label a needless update.
void PlayerControlBar::showElapsed(double seconds) {
    const QString text = formatDuration(seconds);
    if (elapsed_->text() != text) {
        elapsed_->setText(text);
    }
}

// An unset reader counts as a hidden panel, so this can run from the constructor before
// setPanelFlags. The toggles call it after writing, so the buttons show what the window actually
// reports and not what was asked for.
void PlayerControlBar::refreshPanelButtons() {
    const bool nowPlaying = panels_.showNowPlaying && panels_.showNowPlaying();
    const bool queue = panels_.showQueue && panels_.showQueue();
    const QColor blue = Theme::system(Theme::SystemColor::blue);
    Symbols::apply(nowPlayingPanel_, QStringLiteral("sidebar.trailing"), nowPlaying ? blue : Theme::secondary(palette()));
    nowPlayingPanel_->setToolTip(nowPlaying ? QStringLiteral("Hide Now Playing") : QStringLiteral("Show Now Playing"));
    nowPlayingPanel_->setAccessibleName(nowPlayingPanel_->toolTip());
    Symbols::apply(queuePanel_, QStringLiteral("music.note.list"), queue ? blue : Theme::secondary(palette()));
    queuePanel_->setToolTip(queue ? QStringLiteral("Hide Queue") : QStringLiteral("Show Queue"));
    queuePanel_->setAccessibleName(queue ? QStringLiteral("Hide queue") : QStringLiteral("Show queue"));
}
