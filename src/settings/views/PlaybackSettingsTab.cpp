/*
 * Builds the playback controls in a scrolling column and carries values both ways between them and
 * the player. The constructor makes the cards and connects the signals; loadPlayerSettings then
 * copies the player's state into the controls with their signals blocked, so showing a value never
 * calls a setter. A change by the user goes the other way, from the control's signal to the player
 * if there is one, with crossfade and gapless also stored in the preferences. The player may be
 * null, but the crossfade and gapless setters need services_.preferences.
 */
#include "settings/views/PlaybackSettingsTab.h"

#include "playback/PlayerManager.h"
#include "settings/views/LastFMSection.h"
#include "settings/views/SettingsCards.h"
#include "shared/Formatting.h"
#include "shared/Preferences.h"
#include "ui/CardFrame.h"
#include "ui/SegmentButton.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

PlaybackSettingsTab::PlaybackSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Sets column_ as well as returning the scroll area, so it has to run before the first card is
    // added.
    outer->addWidget(SettingsCards::scrollingColumn(new QWidget, &column_));
    column_->addWidget(playbackSettingsSection());
    // Without a manager no card is made and lastFM_ stays null, which users of lastFMSection()
    // must expect.
    if (services_.lastFM) {
        lastFM_ = new LastFMSection(*services_.lastFM);
        column_->addWidget(lastFM_);
    }
}

void PlaybackSettingsTab::addCard(QWidget* card) {
    column_->addWidget(card);
}

QWidget* PlaybackSettingsTab::playbackSettingsSection() {
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Playback Settings"), &body);
    crossfade_ = new QCheckBox(QStringLiteral("Enable Crossfade"));
    body->addWidget(crossfade_);
    body->addWidget(
        SettingsCards::caption(QStringLiteral("Smoothly fade between tracks during transitions")));

    // The duration controls share one widget, so a single setVisible shows or hides them all with
    // the crossfade box.
    durationBox_ = new QWidget;
    auto* duration = new QVBoxLayout(durationBox_);
    duration->setContentsMargins(20, 0, 0, 0);
    duration->setSpacing(8);
    durationText_ = SettingsCards::rowLabel(QString());
    slider_ = new QSlider(Qt::Horizontal);
    // Whole seconds from 1 to 10; the clamps in setCrossfadeDuration and loadPlayerSettings repeat
    // these limits and must change with them.
    slider_->setRange(1, 10);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setAccessibleName(QStringLiteral("Crossfade Duration"));
    duration->addLayout(
        SettingsCards::row(SettingsCards::rowLabel(QStringLiteral("Crossfade Duration:")), durationText_));
    duration->addWidget(slider_);
    duration->addWidget(
        SettingsCards::caption(QStringLiteral("How long the crossfade transition should last")));
    body->addWidget(durationBox_);

    gapless_ = new QCheckBox(QStringLiteral("Enable Gapless Playback"));
    body->addWidget(gapless_);
    body->addWidget(
        SettingsCards::caption(QStringLiteral("Eliminate silence between tracks for seamless playback")));
    body->addWidget(replayGainRow());
    body->addWidget(SettingsCards::caption(
        QStringLiteral("Normalize volume levels using ReplayGain tags embedded in your audio files")));

    // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
    connect(crossfade_, &QCheckBox::toggled, this, &PlaybackSettingsTab::setCrossfadeEnabled);
    // Connected only after setRange, which moves the slider from 0 up to 1; an earlier connection
    // would write that 1 to the player and the preferences as if the user had chosen it.
    connect(slider_, &QSlider::valueChanged, this, &PlaybackSettingsTab::setCrossfadeDuration);
    connect(gapless_, &QCheckBox::toggled, this, &PlaybackSettingsTab::setGaplessEnabled);
    // Matches the unchecked crossfade box until loadPlayerSettings brings the real state.
    durationBox_->setVisible(false);
    showDuration(3);
    return card;
}

QWidget* PlaybackSettingsTab::replayGainRow() {
    auto* picker = new QWidget;
    picker->setFixedWidth(200);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    replayGain_ = new QButtonGroup(this);
    const QList<QPair<QString, ReplayGainMode>> modes = {{QStringLiteral("Off"), ReplayGainMode::off},
                                                         {QStringLiteral("Track"), ReplayGainMode::track},
                                                         {QStringLiteral("Album"), ReplayGainMode::album}};
    for (const auto& [title, mode] : modes) {
        auto* segment = new SegmentButton(title, picker);
        segment->setAccessibleName(QStringLiteral("ReplayGain: ") + title);
        // The enum value doubles as the button id, so the handler can cast it back and
        // loadPlayerSettings can find the segment. No mode may have the value -1, which
        // QButtonGroup takes as a request to assign an id itself.
        replayGain_->addButton(segment, static_cast<int>(mode));
        segments->addWidget(segment);
    }
    // Checked before the connection below, so this starting choice does not switch the player to
    // off.
    replayGain_->button(static_cast<int>(ReplayGainMode::off))->setChecked(true);
    connect(replayGain_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // An exclusive group signals the segment going off as well as the one going on: from Off
        // to Track it emits twice, and only the checked one may set the mode.
        if (checked && services_.player) {
            services_.player->setReplayGainMode(static_cast<ReplayGainMode>(id));
        }
    });
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(SettingsCards::row(SettingsCards::rowLabel(QStringLiteral("ReplayGain:")), picker));
    return box;
}

void PlaybackSettingsTab::loadPlayerSettings() {
    PlayerManager* player = services_.player;
    if (!player) {
        return;
    }
    const bool crossfade = player->isCrossfadeEnabled();
    const double seconds = player->crossfadeDuration();
    const bool gapless = player->isGaplessEnabled();
    const ReplayGainMode mode = player->replayGainMode();
    // Showing the player's values writes nothing back.
    const QSignalBlocker quietSlider(slider_);
    const QSignalBlocker quietCrossfade(crossfade_);
    const QSignalBlocker quietGapless(gapless_);
    // Blocks the group's signal, not the buttons, so checking a segment still unchecks the
    // previous one.
    const QSignalBlocker quietReplayGain(replayGain_);
    crossfade_->setChecked(crossfade);
    // The blocked toggled signal does not reach setCrossfadeEnabled, so the box is shown or hidden
    // here.
    durationBox_->setVisible(crossfade);
    // Limited while still a double, so the cast stays within int: 4.9 gives 4, 0.5 gives 1 and
    // 12.7 gives 10.
    const int whole = static_cast<int>(std::clamp(std::floor(seconds), 1.0, 10.0));
    slider_->setValue(whole);
    // The label follows the player's value rather than the slider's limit: at 12.7 it reads 12
    // while the slider stands at 10.
    showDuration(static_cast<int>(std::trunc(seconds)));
    gapless_->setChecked(gapless);
    // Each mode the player can return needs a segment in replayGainRow, since button() gives null
    // for an unknown id.
    replayGain_->button(static_cast<int>(mode))->setChecked(true);
}

void PlaybackSettingsTab::showDuration(int seconds) {
    durationText_->setText(cfmt("%lld", static_cast<long long>(seconds)) + QStringLiteral(" seconds"));
}

void PlaybackSettingsTab::setCrossfadeEnabled(bool enabled) {
    durationBox_->setVisible(enabled);
    if (services_.player) {
        services_.player->setCrossfadeEnabled(enabled);
    }
    // Stored even without a player.
    services_.preferences->setBool(QStringLiteral("crossfadeEnabled"), enabled);
}

void PlaybackSettingsTab::setCrossfadeDuration(int seconds) {
    const double limited = std::clamp(static_cast<double>(seconds), 1.0, 10.0);
    showDuration(seconds);
    if (services_.player) {
        services_.player->setCrossfadeDuration(limited);
    }
    services_.preferences->setDouble(QStringLiteral("crossfadeDuration"), limited);
}

void PlaybackSettingsTab::setGaplessEnabled(bool enabled) {
    if (services_.player) {
        services_.player->setGaplessEnabled(enabled);
    }
    services_.preferences->setBool(QStringLiteral("gaplessPlaybackEnabled"), enabled);
}
