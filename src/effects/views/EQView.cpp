/*
 * Shows an EQManager as a row of band sliders with value labels, plus a preset menu, a save
 * button, a switch and a reset button. Controls write to the manager, and its signals bring the
 * result back: gains and the enabled state go to refreshBands, the selected preset to
 * showSelectedPreset, and a changed list of own presets to rebuildPresetMenu. The sliders and
 * their labels are held in two parallel lists, and presets are matched by id. The manager must
 * outlive the view.
 */
#include "effects/views/EQView.h"

#include "effects/EQManager.h"
#include "effects/EQPreset.h"
#include "effects/views/EQBandSlider.h"
#include "effects/views/EffectValueText.h"
#include "effects/views/SavePresetAlert.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* smallText(const QString& text, Theme::TextStyle style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::font(style));
    label->setAlignment(Qt::AlignCenter);
    Theme::useSecondaryText(label);
    return label;
}

} // namespace

const QStringList& EQView::bandLabels() {
    // The constructor reads one entry for each band up to EQManager::kBands, so this list must not
    // be shorter than that.
    static const QStringList labels = {
        QStringLiteral("32"),  QStringLiteral("64"),  QStringLiteral("125"), QStringLiteral("250"),
        QStringLiteral("500"), QStringLiteral("1K"),  QStringLiteral("2K"),  QStringLiteral("4K"),
        QStringLiteral("8K"),  QStringLiteral("16K"),
    };
    return labels;
}

EQView::EQView(EQManager& eq, QWidget* parent)
    : EffectPaneFrame(QStringLiteral("EQ"), QStringLiteral("EQ"), parent), eq_(eq),
      presets_(new QComboBox(this)), save_(headerButton(QStringLiteral("Save"))) {
    setObjectName(QStringLiteral("EQView"));
    presets_->setFixedWidth(140);
    presets_->setAccessibleName(QStringLiteral("Preset"));
    presets_->setToolTip(QStringLiteral("Preset"));
    insertHeaderItem(presets_);
    insertHeaderItem(save_);

    auto* row = new QHBoxLayout(controlBlock());
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    // The scale is as high as a slider and aligned to the top, so its marks stand beside the
    // tracks and not beside the labels below them.
    row->addWidget(makeScale(), 0, Qt::AlignTop);
    for (int band = 0; band < EQManager::kBands; ++band) {
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        auto* slider = new EQBandSlider(band, bandLabels().at(band), controlBlock());
        // The slider is not moved here: that happens when the manager's gainsChanged leads to
        // refreshBands.
        slider->onChange = [this](int b, float gain) { eq_.setGain(b, gain); };
        column->addWidget(slider);
        QLabel* value = smallText({}, Theme::TextStyle::caption2, controlBlock());
        QFont font = value->font();
        font.setPixelSize(9);
        value->setFont(font);
        value->setFixedHeight(12);
        // A new text never asks for a new layout: a drag repaints the one label only.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        column->addWidget(value);
        column->addWidget(smallText(bandLabels().at(band), Theme::TextStyle::caption2, controlBlock()));
        row->addLayout(column, 1);
        // Both lists grow together, as refreshBands uses one index for the slider and its label.
        bands_.push_back(slider);
        values_.push_back(value);
    }

    connect(enabledSwitch(), &ToggleSwitch::clicked, &eq_, [this](bool on) { eq_.setEnabled(on); });
    connect(resetButton(), &QPushButton::clicked, &eq_, [this] { eq_.selectPreset(EQPreset::flat()); });
    connect(save_, &QPushButton::clicked, this, &EQView::showSaveAlert);
    // Qt emits activated only for a choice the user makes, so setting the row from code does not
    // select a preset again.
    connect(presets_, &QComboBox::activated, this, &EQView::choosePreset);
    connect(&eq_, &EQManager::gainsChanged, this, &EQView::refreshBands);
    connect(&eq_, &EQManager::isEnabledChanged, this, [this] {
        showEnabled(eq_.isEnabled());
        // The bands are coloured by the enabled state, so they need a refresh although no gain has
        // changed.
        refreshBands();
    });
    connect(&eq_, &EQManager::selectedPresetChanged, this, &EQView::showSelectedPreset);
    connect(&eq_, &EQManager::customPresetsChanged, this, &EQView::rebuildPresetMenu);
    // Brings the pane to the manager's present state, since its signals report only later changes.
    rebuildPresetMenu();
    showEnabled(eq_.isEnabled());
    refreshBands();
}

EQBandSlider* EQView::band(int index) const {
    // Gives null for an index outside the bands, so callers must check.
    return index >= 0 && index < int(bands_.size()) ? bands_[std::size_t(index)] : nullptr;
}

QLabel* EQView::valueLabel(int index) const {
    return index >= 0 && index < int(values_.size()) ? values_[std::size_t(index)] : nullptr;
}

QWidget* EQView::makeScale() {
    auto* scale = new QWidget(controlBlock());
    scale->setFixedSize(32, EQBandSlider::kHeight);
    auto* column = new QVBoxLayout(scale);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(smallText(QStringLiteral("+12"), Theme::TextStyle::caption2, scale));
    column->addStretch(1);
    column->addWidget(smallText(QStringLiteral("0 dB"), Theme::TextStyle::caption2, scale));
    column->addStretch(1);
    column->addWidget(smallText(QStringLiteral("-12"), Theme::TextStyle::caption2, scale));
    return scale;
}

void EQView::rebuildPresetMenu() {
    // Clearing and refilling move the current row; the signals of these passing states are held
    // back until the function returns.
    const QSignalBlocker quiet(presets_);
    presets_->clear();
    // Has to stay the first row, because showSelectedPreset falls back to row 0.
    presets_->addItem(QStringLiteral("Custom"), QString());
    presets_->insertSeparator(presets_->count());
    for (const EQPreset& preset : EQPreset::builtInPresets()) {
        presets_->addItem(preset.name, preset.id);
    }
    // The second separator appears only when there are presets to put below it.
    if (!eq_.customPresets().empty()) {
        presets_->insertSeparator(presets_->count());
        for (const EQPreset& preset : eq_.customPresets()) {
            presets_->addItem(preset.name, preset.id);
        }
    }
    showSelectedPreset();
}

// The menu reads the preset in force, "Custom" when there is none.
void EQView::showSelectedPreset() {
    const QSignalBlocker quiet(presets_);
    const int row = presets_->findData(eq_.selectedPresetId());
    // A preset that is not in the menu gives -1 from findData and is shown as "Custom".
    presets_->setCurrentIndex(row >= 0 ? row : 0);
}

void EQView::choosePreset(int row) {
    // Separators take up rows too: "Custom" is row 0, the first separator row 1 and the first
    // built-in preset row 2. The id stored with the row is therefore used, not the row number.
    const QString id = presets_->itemData(row).toString();
    // Works on a copy, so the preset passed on stays valid even if the manager changes its own
    // list meanwhile.
    std::vector<EQPreset> all = EQPreset::builtInPresets();
    all.insert(all.end(), eq_.customPresets().begin(), eq_.customPresets().end());
    const auto match = std::find_if(all.begin(), all.end(), [&](const EQPreset& p) { return p.id == id; });
    if (match != all.end()) {
        eq_.selectPreset(*match);
    }
    // A row without a matching preset changes nothing in the manager, so the menu is set back to
    // the preset in force.
    showSelectedPreset();
}

SavePresetAlert* EQView::saveAlert() const {
    // An alert that is closed but not yet deleted counts as none.
    return alert_ && alert_->isVisible() ? alert_.data() : nullptr;
}

void EQView::showSaveAlert() {
    // At most one alert is on screen: another press of Save raises the open one and keeps the name
    // being typed.
    if (alert_ && alert_->isVisible()) {
        alert_->raise();
        return;
    }
    alert_ = new SavePresetAlert(this);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    // Connected before the alert opens, because the name comes through this signal and not as a
    // return value.
    connect(alert_, &SavePresetAlert::saveRequested, &eq_,
            [this](const QString& name) { eq_.saveCustomPreset(name); });
    alert_->open();
}

void EQView::refreshBands() {
    const bool on = eq_.isEnabled();
    const QList<float> gains = eq_.gains();
    for (std::size_t i = 0; i < bands_.size(); ++i) {
        // If the manager gives fewer gains than there are bands, the remaining bands show 0 dB.
        const float gain = qsizetype(i) < gains.size() ? gains.at(qsizetype(i)) : 0.0f;
        bands_[i]->setGain(gain);
        bands_[i]->setActive(on);
        const QString text = EffectValueText::bandGain(gain);
        // While one band is dragged, the labels of the others keep their text and are not set
        // again.
        if (values_[i]->text() != text) {
            values_[i]->setText(text);
        }
    }
}
