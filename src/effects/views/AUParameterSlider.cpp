/*
 * Shows one plug-in control port as a row with its name, its value and a fitting control: a combo
 * box, a check box or a slider. The user's changes run through write() to the slot; the slot's own
 * changes come in through refresh() and show(). show() blocks the control's signals, so a
 * displayed value is not sent back to the slot. value_ holds the latest value from either side,
 * and refresh() compares against it.
 */
#include "effects/views/AUParameterSlider.h"

#include "effects/AUPluginSlot.h"
#include "effects/views/GenericAUParameterView.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Integer ports get one slider position per whole value while that stays a usable slider.
constexpr double kMostWholeSteps = 100000;

// NaN never equals itself, so without the second test refresh() would redraw a NaN value on every
// call.
bool sameValue(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

AUParameterSlider::AUParameterSlider(std::shared_ptr<AUPluginSlot> slot, Lv2ControlPort port, QWidget* parent)
    : QWidget(parent), slot_(std::move(slot)), port_(std::move(port)) {
    value_ = slot_->parameter(port_.symbol).value_or(port_.defaultValue);
    // show() comes last because it needs both the control and the value label that build()
    // creates.
    build(makeControl());
    show(value_);
}

// A true result also means that sliderPosition() can clamp to the bounds and divide by their
// difference, which is not zero.
bool AUParameterSlider::hasRange() const {
    return std::isfinite(port_.minimum) && std::isfinite(port_.maximum) && port_.minimum < port_.maximum;
}

// The last test wants at least one whole number between the bounds: 0.2 to 0.8 gives ceil 1 and
// floor 0, so such a port gets fine steps. The difference is taken in double, as it could overflow
// a float.
bool AUParameterSlider::wholeSteps() const {
    return port_.integer && hasRange() && double(port_.maximum) - double(port_.minimum) <= kMostWholeSteps &&
           std::ceil(port_.minimum) <= std::floor(port_.maximum);
}

void AUParameterSlider::build(QWidget* control) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout;
    QLabel* name = PlainText::label(port_.name, this);
    name->setObjectName(QStringLiteral("parameterName"));
    name->setFont(Theme::font(Theme::TextStyle::callout, QFont::Medium));
    header->addWidget(name);
    header->addStretch(1);
    valueLabel_ = PlainText::label(QString(), this);
    valueLabel_->setObjectName(QStringLiteral("parameterValue"));
    QFont digits = Theme::font(Theme::TextStyle::subheadline);
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    valueLabel_->setFont(digits);
    valueLabel_->setMinimumWidth(50);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Theme::useSecondaryText(valueLabel_);
    header->addWidget(valueLabel_);
    layout->addLayout(header);
    control->setAccessibleName(port_.name);
    layout->addWidget(control);
}

QWidget* AUParameterSlider::makeControl() {
    // An enumerated port without any named values falls through to the check box or slider.
    if (port_.enumerated && !port_.enumeration.empty()) {
        combo_ = new QComboBox(this);
        for (const auto& [value, label] : port_.enumeration) {
            combo_->addItem(label, double(value)); // a combo box shows its items as plain text
        }
        // Connected only after filling: the first item added to an empty combo box becomes current
        // and signals it, which would write that value to the plug-in before the value label
        // exists.
        connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Index -1 means that nothing is selected, so there is no value to write.
            if (index >= 0) {
                write(float(combo_->itemData(index).toDouble()));
            }
        });
        return combo_;
    }
    if (port_.toggled) {
        check_ = new QCheckBox(this);
        connect(check_, &QCheckBox::toggled, this, [this](bool on) { write(on ? 1.0f : 0.0f); });
        return check_;
    }
    slider_ = new QSlider(Qt::Horizontal, this);
    if (wholeSteps()) {
        // Rounds inward so that no position lies outside the port's bounds: 0.5 to 4.5 gives
        // positions 1 to 4.
        slider_->setRange(int(std::ceil(port_.minimum)), int(std::floor(port_.maximum)));
    } else if (hasRange()) {
        slider_->setRange(0, fineSteps);
        slider_->setPageStep(fineSteps / 20);
    } else {
        // A single value, reversed bounds or bounds that are not numbers: nothing to slide over.
        slider_->setRange(0, 0);
        slider_->setEnabled(false);
    }
    connect(slider_, &QSlider::valueChanged, this, [this](int position) { write(sliderValue(position)); });
    return slider_;
}

// Needs a port with a range; show() ensures this by skipping a disabled slider. Whole steps use
// the rounded value itself, so 2.6 becomes 3. Otherwise the value's share of the range is scaled:
// 2.5 on a port from 0 to 10 lands at a quarter of fineSteps.
int AUParameterSlider::sliderPosition(float value) const {
    const float clamped = std::clamp(value, port_.minimum, port_.maximum);
    if (wholeSteps()) {
        return int(std::lround(clamped));
    }
    return int(
        std::lround((double(clamped) - port_.minimum) / (double(port_.maximum) - port_.minimum) * fineSteps));
}

// The inverse of sliderPosition(): with fine steps, position 0 gives the minimum and fineSteps the
// maximum.
float AUParameterSlider::sliderValue(int position) const {
    if (wholeSteps()) {
        return float(position);
    }
    return float(port_.minimum + (double(port_.maximum) - port_.minimum) * position / fineSteps);
}

void AUParameterSlider::write(float value) {
    // Set first because valueText() reads it. It also lets the next refresh() see an unchanged
    // value and leave the control alone while the slot reports the same number.
    value_ = value;
    valueLabel_->setText(valueText());
    slot_->setParameter(port_.symbol, value);
}

void AUParameterSlider::show(float value) {
    value_ = value;
    valueLabel_->setText(valueText());
    if (combo_) {
        const QSignalBlocker quiet(combo_);
        // Stays -1 when no item has this value, which clears the selection rather than showing a
        // wrong name. If several items share the value, the last one is selected.
        int nearest = -1;
        for (int i = 0; i < combo_->count(); ++i) {
            if (sameValue(float(combo_->itemData(i).toDouble()), value)) {
                nearest = i;
            }
        }
        combo_->setCurrentIndex(nearest);
    } else if (check_) {
        const QSignalBlocker quiet(check_);
        // Any value above 0 counts as on; NaN compares false and shows as off.
        check_->setChecked(value > 0);
    } else if (slider_->isEnabled() && std::isfinite(value)) {
        // A value that is not a number leaves the knob where it is.
        const QSignalBlocker quiet(slider_);
        // The position can be a rounded or clamped form of the value. As the signal is blocked,
        // that approximation does not reach the plug-in, and the label still shows the value
        // itself.
        slider_->setValue(sliderPosition(value));
    }
}

void AUParameterSlider::refresh() {
    // A slot that reports no value leaves the row as it is.
    const std::optional<float> current = slot_->parameter(port_.symbol);
    if (current && !sameValue(*current, value_)) {
        show(*current);
    }
}

// A value the plug-in names with a scale point reads as that name.
QString AUParameterSlider::valueText() const {
    // A matching scale point with an empty label is passed over, so the value then reads as a
    // number with its unit, if it has one.
    for (const auto& [point, label] : port_.enumeration) {
        if (sameValue(point, value_) && !label.isEmpty()) {
            return label;
        }
    }
    const QString unit = GenericAUParameterView::unitSymbol(port_.unit);
    const QString number = GenericAUParameterView::formattedValue(value_);
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}
