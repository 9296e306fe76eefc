/*
 * Builds three cards, for the look of the app, the audio output and the cache, and keeps their
 * controls in step with the services behind them. The look is written straight to the preferences.
 * The audio controls send each change to the output manager and then show what the manager
 * reports, so a refused change does not stay on screen. Measuring and clearing the cache run on a
 * background queue and hand their results back to the main one, where the widgets and clearing_
 * are used.
 */
#include "settings/views/GeneralSettingsTab.h"

#include "metadata/ArtworkManager.h"
#include "playback/AudioOutputManager.h"
#include "playback/LyricsManager.h"
#include "settings/CacheSize.h"
#include "settings/views/SettingsCards.h"
#include "shared/DispatchQueue.h"
#include "shared/Preferences.h"
#include "ui/CardFrame.h"
#include "ui/Divider.h"
#include "ui/SegmentButton.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString appearanceKey = QStringLiteral("appAppearance");

// Puts a caption under a control. The box has no parent until the caller adds it to a layout, and
// it takes over the control passed in.
QWidget* captioned(QWidget* control, const QString& text) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(control);
    layout->addWidget(SettingsCards::caption(text));
    return box;
}

} // namespace

GeneralSettingsTab::GeneralSettingsTab(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    // `column` is set by this call, so the cards can be added only after it.
    outer->addWidget(SettingsCards::scrollingColumn(new QWidget, &column));
    column->addWidget(appearanceSection());
    column->addWidget(audioOutputSection());
    column->addWidget(storageSection());
}

// ---- Appearance

QWidget* GeneralSettingsTab::appearanceSection() {
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Appearance"), &body);
    auto* picker = new QWidget;
    picker->setFixedWidth(240);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    appearance_ = new QButtonGroup(this);
    // With nothing stored the choice counts as "system", the same as picking that segment.
    const QString stored =
        services_.preferences->stringValue(appearanceKey).value_or(QStringLiteral("system"));
    const QList<QPair<QString, QString>> choices = {{QStringLiteral("System"), QStringLiteral("system")},
                                                    {QStringLiteral("Light"), QStringLiteral("light")},
                                                    {QStringLiteral("Dark"), QStringLiteral("dark")}};
    for (const auto& [title, value] : choices) {
        auto* segment = new SegmentButton(title, picker);
        segment->setAccessibleName(QStringLiteral("Theme: ") + title);
        // The button carries the string to be stored, so the toggle handler needs no table from
        // titles to values.
        segment->setProperty("value", value);
        // Any value other than light or dark reads as the system's look.
        segment->setChecked(value == stored ||
                            (value == QLatin1String("system") && stored != QLatin1String("light") &&
                             stored != QLatin1String("dark")));
        // The segment is checked before it joins the group, and the group is connected only after
        // the loop, so building the picker does not write the preference. With "dark" stored only
        // Dark is checked; with an unknown value such as "sepia" the System segment is.
        appearance_->addButton(segment);
        segments->addWidget(segment);
    }
    connect(appearance_, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* button, bool checked) {
        // Changing the segment toggles two buttons, the old one off and the new one on. Only the
        // one switched on holds the value to store.
        if (checked) {
            services_.preferences->setString(appearanceKey, button->property("value").toString());
        }
    });
    body->addLayout(SettingsCards::row(SettingsCards::rowLabel(QStringLiteral("Theme:")), picker));
    body->addWidget(
        SettingsCards::caption(QStringLiteral("Override the system appearance for this app only")));
    return card;
}

// ---- Audio Output

QWidget* GeneralSettingsTab::audioOutputSection() {
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Audio Output"), &body);
    devices_ = new QComboBox;
    devices_->setFixedWidth(300);
    devices_->setAccessibleName(QStringLiteral("Output Device"));
    refresh_ = new QToolButton;
    Symbols::apply(refresh_, QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText));
    refresh_->setToolTip(QStringLiteral("Refresh audio devices"));
    refresh_->setAccessibleName(QStringLiteral("Refresh audio devices"));
    auto* pickerBox = new QWidget;
    auto* picker = new QHBoxLayout(pickerBox);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->addWidget(devices_);
    picker->addWidget(refresh_);
    body->addLayout(SettingsCards::row(SettingsCards::rowLabel(QStringLiteral("Output Device:")), pickerBox));

    sampleRateRow_ = new QWidget;
    auto* rateRow = new QHBoxLayout(sampleRateRow_);
    rateRow->setContentsMargins(0, 0, 0, 0);
    QLabel* rateTitle = SettingsCards::caption(QStringLiteral("Current Sample Rate:"));
    // Wrapping is turned off for both labels, so the title and the rate stay on one line with the
    // stretch between them.
    rateTitle->setWordWrap(false);
    sampleRate_ = SettingsCards::caption(QString());
    sampleRate_->setWordWrap(false);
    rateRow->addWidget(rateTitle);
    rateRow->addStretch(1);
    rateRow->addWidget(sampleRate_);
    body->addWidget(sampleRateRow_);
    body->addWidget(SettingsCards::caption(QStringLiteral(
        "Select the audio output device for playback. Network devices appear automatically.")));
    body->addWidget(new Divider(Qt::Horizontal));

    rateSwitching_ = new QCheckBox(QStringLiteral("Auto Sample Rate Switching"));
    body->addWidget(
        captioned(rateSwitching_, QStringLiteral("Automatically switch the output device sample rate to "
                                                 "match the playing track for bit-perfect playback")));
    exclusive_ = new QCheckBox(QStringLiteral("Exclusive Mode (direct hardware access)"));
    body->addWidget(
        captioned(exclusive_, QStringLiteral("Take exclusive access to the output device, preventing other "
                                             "apps from using it. Ensures uninterrupted, bit-perfect "
                                             "playback.")));

    AudioOutputManager* manager = services_.audioOutput;
    // Without an output manager the card stays visible but disabled. Returning before the
    // connections matters: showDevices(), chooseDevice(), showSampleRate() and
    // showOutputSwitches() use the manager without a check, and from here on nothing would call
    // them.
    if (!manager) {
        card->setEnabled(false);
        sampleRateRow_->hide();
        return card;
    }
    // `activated` is sent for a choice by the user and not when showDevices() sets the index, so
    // filling the box does not select a device.
    connect(devices_, &QComboBox::activated, this, &GeneralSettingsTab::chooseDevice);
    connect(refresh_, &QToolButton::clicked, manager, &AudioOutputManager::refreshCurrentDevice);
    // Toggled, not clicked: a screen reader's toggle action changes the box without a click.
    connect(rateSwitching_, &QCheckBox::toggled, manager, &AudioOutputManager::setSampleRateSwitchingEnabled);
    connect(exclusive_, &QCheckBox::toggled, this, [this, manager] {
        // toggleHogMode() is not told which state is wanted, so the box has to match the manager
        // before each change. showOutputSwitches() restores that match afterwards.
        manager->toggleHogMode();
        showOutputSwitches(); // whatever the manager holds now, a refused claim included
    });
    // The device list and the current device share one handler, because the selected row depends
    // on both.
    connect(manager, &AudioOutputManager::availableDevicesChanged, this, &GeneralSettingsTab::showDevices);
    connect(manager, &AudioOutputManager::currentDeviceChanged, this, &GeneralSettingsTab::showDevices);
    connect(manager, &AudioOutputManager::currentSampleRateChanged, this,
            &GeneralSettingsTab::showSampleRate);
    connect(manager, &AudioOutputManager::hogModeEnabledChanged, this,
            &GeneralSettingsTab::showOutputSwitches);
    connect(manager, &AudioOutputManager::sampleRateSwitchingEnabledChanged, this,
            &GeneralSettingsTab::showOutputSwitches);
    // The signals above tell only of later changes, so the present state is read once here.
    showDevices();
    showSampleRate();
    showOutputSwitches();
    return card;
}

// Rebuilds the whole list from the manager, so it can be called after any change and does not
// depend on what the box held before.
void GeneralSettingsTab::showDevices() {
    const QList<AudioDevice> devices = services_.audioOutput->availableDevices();
    const std::optional<AudioDevice> current = services_.audioOutput->currentDevice();
    // Clearing and refilling moves the current index several times; blocking the signals keeps
    // these steps from looking like a change of device.
    const QSignalBlocker quiet(devices_);
    devices_->clear();
    for (const AudioDevice& device : devices) {
        const QString name = device.isAirPlay ? device.name + QStringLiteral(" (Network)") : device.name;
        if (device.isAirPlay) {
            devices_->addItem(Symbols::icon(QStringLiteral("network"), palette().color(QPalette::Text)), name,
                              device.id);
        } else {
            devices_->addItem(name, device.id);
        }
    }
    // The selection is found by device id, not by name or position. With no current device, or one
    // that is not in the list, the index is -1 and the box shows no selection.
    devices_->setCurrentIndex(current ? devices_->findData(current->id) : -1);
}

void GeneralSettingsTab::chooseDevice(int index) {
    const QList<AudioDevice> devices = services_.audioOutput->availableDevices();
    // The row number serves as an index into the manager's list, which works because showDevices()
    // adds one row for each device in the same order: row 2 is devices[2]. The range check covers
    // a list that has become shorter since.
    if (index >= 0 && index < devices.size()) {
        services_.audioOutput->selectOutputDevice(devices[index]);
    }
    showDevices(); // a refused choice shows the previous device again
    // The switches are read again too, as their state may differ once another device is in use.
    showOutputSwitches();
}

void GeneralSettingsTab::showSampleRate() {
    const double rate = services_.audioOutput->currentSampleRate();
    sampleRate_->setText(AudioOutputManager::formatSampleRate(rate));
    // A rate of 0 means there is nothing to show, so the title goes along with the number; at
    // 44100 the row is visible.
    sampleRateRow_->setVisible(rate > 0);
}

void GeneralSettingsTab::showOutputSwitches() {
    // Both boxes act on the manager when toggled, so they must be silent while they are set from
    // it. Suppose the user ticks exclusive mode and the claim is refused: setting the box back to
    // unticked would emit toggled again and call toggleHogMode() a second time.
    const QSignalBlocker quietRateSwitching(rateSwitching_);
    const QSignalBlocker quietExclusive(exclusive_);
    rateSwitching_->setChecked(services_.audioOutput->isSampleRateSwitchingEnabled());
    exclusive_->setChecked(services_.audioOutput->isHogModeEnabled());
}

// ---- Storage

QWidget* GeneralSettingsTab::storageSection() {
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Storage"), &body);
    auto* labels = new QWidget;
    auto* stack = new QVBoxLayout(labels);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    stack->addWidget(SettingsCards::rowLabel(QStringLiteral("Cache Size:")));
    stack->addWidget(SettingsCards::caption(QStringLiteral("Artwork and lyrics cache")));

    // This text stands until calculateCacheSize() has delivered a figure.
    cacheSize_ = new QLabel(calculating);
    cacheSize_->setFont(Theme::font(Theme::TextStyle::subheadline));
    cacheSize_->setAccessibleName(QStringLiteral("Cache Size"));
    Theme::useSecondaryText(cacheSize_);
    clearButton_ = new QPushButton(QStringLiteral("Clear Cache"));
    // showClearing() empties the button's text during a clear; the minimum width keeps the button
    // from shrinking to almost nothing then.
    clearButton_->setMinimumWidth(80);
    clearSpinner_ = new Spinner(Spinner::Size::small);
    clearSpinner_->hide();
    connect(clearButton_, &QPushButton::clicked, this, [this] { makeClearCacheAlert()->open(); });

    auto* rowLayout = new QHBoxLayout;
    rowLayout->addWidget(labels);
    rowLayout->addStretch(1);
    rowLayout->addWidget(cacheSize_);
    rowLayout->addWidget(clearSpinner_);
    rowLayout->addWidget(clearButton_);
    body->addLayout(rowLayout);
    return card;
}

QString GeneralSettingsTab::cacheSizeText() const {
    return cacheSize_->text();
}

// Measures on a background queue, since walking through the cache may take a while, and returns at
// once. The text is formatted there as well, so the main thread only sets the label.
void GeneralSettingsTab::calculateCacheSize() {
    QPointer<GeneralSettingsTab> self(this);
    DispatchQueue::global().async([self] {
        const QString text = CacheSize::formatByteCount(CacheSize::cacheBytes());
        DispatchQueue::main().async([self, text] {
            // The guarded pointer is tested only here, on the main thread, where widgets are
            // destroyed. A test on the background queue could pass just before the tab goes away.
            if (self) {
                self->cacheSize_->setText(text);
            }
        });
    });
}

// Builds the question and leaves opening it to the caller. Clearing starts only from the Clear
// button, and the box deletes itself once closed.
QMessageBox* GeneralSettingsTab::makeClearCacheAlert() {
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear Cache"),
                        QStringLiteral("This will delete all cached artwork and lyrics. They will be "
                                       "re-downloaded when needed."),
                        QMessageBox::NoButton, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* clear = alert->addButton(QStringLiteral("Clear"), QMessageBox::DestructiveRole);
    connect(clear, &QPushButton::clicked, this, &GeneralSettingsTab::clearCache);
    return alert;
}

void GeneralSettingsTab::clearCache() {
    // One clear at a time. The flag is set and reset on the main thread only, so it needs no lock.
    if (clearing_) {
        return;
    }
    clearing_ = true;
    showClearing();
    QPointer<GeneralSettingsTab> self(this);
    // The pointers are copied out here, so the background block does not reach into the tab, which
    // may be destroyed while the clear is running. The clear then still finishes, and only the
    // update of the widgets is dropped.
    ArtworkManager* artwork = services_.artwork;
    LyricsManager* lyrics = services_.lyrics;
    DispatchQueue::global().async([self, artwork, lyrics] {
        if (artwork) {
            // Emptied along with the files; otherwise deleted artwork would still be served from
            // memory.
            artwork->memoryCache().removeAllObjects();
        }
        // Needs no manager object, so the files are removed even when the tab was given no artwork
        // manager.
        ArtworkManager::clearDiskCache();
        if (lyrics) {
            lyrics->clearCache(); // its memory cache too, under its own lock
        }
        DispatchQueue::main().async([self] {
            if (self) {
                self->clearing_ = false;
                self->showClearing();
                // Measured again after the clear, so the label shows what is really left and not
                // an assumed zero.
                self->calculateCacheSize();
            }
        });
    });
}

// Derives the button and the spinner from clearing_ alone, so it has to be called after each
// change of that flag. While it is set, the spinner takes the place of the button's text and the
// button cannot be pressed.
void GeneralSettingsTab::showClearing() {
    clearButton_->setEnabled(!clearing_);
    clearButton_->setText(clearing_ ? QString() : QStringLiteral("Clear Cache"));
    clearSpinner_->setVisible(clearing_);
}
