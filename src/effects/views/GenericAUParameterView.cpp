/*
 * Lays out one slider row per control port in a scrolling column, or a centred message when there
 * are no ports. The constructor picks one of the two layouts once, and the rows then work on the
 * shared slot themselves. The view keeps pointers to the rows so that a refresh can be passed on
 * to each of them.
 */
#include "effects/views/GenericAUParameterView.h"

#include "effects/views/AUParameterSlider.h"
#include "shared/Formatting.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <lv2/units/units.h>

#include <cmath>

GenericAUParameterView::GenericAUParameterView(std::shared_ptr<AUPluginSlot> slot,
                                               const std::vector<Lv2ControlPort>& ports, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("GenericAUParameterView"));
    // Both branches install a layout on this widget, and a widget takes only one, so the empty
    // case has to return here. The row list then stays empty and a later refresh does nothing.
    if (ports.empty()) {
        showNoParameters();
        return;
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the content follow the width of the viewport, so the rows stretch with the pane.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    for (const Lv2ControlPort& port : ports) {
        auto* row = new AUParameterSlider(slot, port, content);
        // The list only points at the rows; the content widget is their parent and deletes them.
        rows_.push_back(row);
        column->addWidget(row);
    }
    // The stretch takes up spare height, so a few rows stay together at the top.
    column->addStretch(1);
    // The content is handed over once its layout is filled, and the scroll area owns it from here
    // on.
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void GenericAUParameterView::showNoParameters() {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("noParametersSymbol"));
    Symbols::apply(icon, QStringLiteral("slider.horizontal.3"), 40, Theme::secondary(palette()));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* text = PlainText::label(QStringLiteral("No UI available"), this);
    text->setObjectName(QStringLiteral("noParametersText"));
    text->setFont(Theme::font(Theme::TextStyle::headline));
    Theme::useSecondaryText(text);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void GenericAUParameterView::refresh() {
    for (AUParameterSlider* row : rows_) {
        row->refresh();
    }
}

// The number of decimals falls as the magnitude grows, and the sign plays no part in the choice:
// -1234 has none, 12.34 reads "12.3" and -0.5 reads "-0.50". Not-a-number fails both comparisons
// and so reaches the last format.
QString GenericAUParameterView::formattedValue(double value) {
    const double size = std::fabs(value);
    if (size >= 1000) {
        return cfmt("%.0f", value);
    }
    if (size >= 10) {
        return cfmt("%.1f", value);
    }
    return cfmt("%.2f", value);
}

QString GenericAUParameterView::unitSymbol(const QString& unitUri) {
    // The symbols the LV2 units vocabulary gives its units.
    static const std::pair<const char*, const char*> units[] = {
        {LV2_UNITS__db, "dB"},       {LV2_UNITS__hz, "Hz"},       {LV2_UNITS__khz, "kHz"},
        {LV2_UNITS__mhz, "MHz"},     {LV2_UNITS__pc, "%"},        {LV2_UNITS__ms, "ms"},
        {LV2_UNITS__s, "s"},         {LV2_UNITS__min, "min"},     {LV2_UNITS__cent, "ct"},
        {LV2_UNITS__semitone12TET, "semi"}, {LV2_UNITS__oct, "oct"}, {LV2_UNITS__bpm, "BPM"},
        {LV2_UNITS__beat, "beats"},  {LV2_UNITS__bar, "bars"},    {LV2_UNITS__frame, "frames"},
        {LV2_UNITS__degree, "\u00b0"}, {LV2_UNITS__midiNote, "note"}, {LV2_UNITS__mm, "mm"},
        {LV2_UNITS__cm, "cm"},       {LV2_UNITS__m, "m"},         {LV2_UNITS__km, "km"},
        {LV2_UNITS__inch, "in"},     {LV2_UNITS__mile, "mi"},
    };
    // The whole URI has to match exactly, so a unit outside the table falls through to the empty
    // result. The symbols are decoded as UTF-8 because the degree sign is not ASCII.
    for (const auto& [uri, symbol] : units) {
        if (unitUri == QLatin1String(uri)) {
            return QString::fromUtf8(symbol);
        }
    }
    return {};
}
