/*
 * Connects the reverb's type menu, mix row, switch and reset button to the manager, which holds
 * the values. User actions call its setters, and its change signals lead to refresh, which copies
 * the state back into the widgets. The menu is tied to the manager by preset index, stored as the
 * data of each item.
 */
#include "effects/views/ReverbView.h"

#include "effects/ReverbManager.h"
#include "effects/views/EffectControlRow.h"
#include "effects/views/EffectValueText.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The position of a name is the preset index given to the manager: "Plate" is 5 and the last name
// is 12. Putting a name in the middle would change what the later indexes mean.
const QStringList& ReverbView::typeNames() {
    static const QStringList names = {
        QStringLiteral("Small Room"),     QStringLiteral("Medium Room"),   QStringLiteral("Large Room"),
        QStringLiteral("Medium Hall"),    QStringLiteral("Large Hall"),    QStringLiteral("Plate"),
        QStringLiteral("Medium Chamber"), QStringLiteral("Large Chamber"), QStringLiteral("Cathedral"),
        QStringLiteral("Large Room 2"),   QStringLiteral("Medium Hall 2"), QStringLiteral("Medium Hall 3"),
        QStringLiteral("Large Hall 2"),
    };
    return names;
}

// The base class is constructed before the members, so controlBlock() can already serve as the
// menu's parent in the initialiser list.
ReverbView::ReverbView(ReverbManager& reverb, QWidget* parent)
    : EffectPaneFrame(QStringLiteral("Reverb"), QStringLiteral("Reverb"), parent), reverb_(reverb),
      type_(new QComboBox(controlBlock())) {
    setObjectName(QStringLiteral("ReverbView"));
    auto* rows = new QVBoxLayout(controlBlock());
    rows->setContentsMargins(20, 0, 20, 0);
    rows->setSpacing(16);

    auto* typeRow = new QHBoxLayout;
    auto* typeLabel = new QLabel(QStringLiteral("Type"), controlBlock());
    typeLabel->setFixedWidth(80);
    typeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Theme::useSecondaryText(typeLabel);
    typeLabel->setBuddy(type_);
    typeRow->addWidget(typeLabel);
    for (int i = 0; i < typeNames().size(); ++i) {
        // The index is stored as item data so that both directions go through it: a choice reads
        // it with itemData, and refresh finds the row with findData.
        type_->addItem(typeNames().at(i), i);
    }
    type_->setFixedWidth(180);
    type_->setAccessibleName(QStringLiteral("Type"));
    typeRow->addWidget(type_);
    typeRow->addStretch(1);
    rows->addLayout(typeRow);
    // A thousand positions over 0 to 100 make steps of 0.1, finer than the text beside them: a mix
    // of 33.7 reads "33%".
    mix_ = new EffectControlRow(QStringLiteral("Mix"), 0, 100, 1000, 40, controlBlock());
    rows->addWidget(mix_);

    // The activated signal comes only from a choice by the user, not from setting the index in
    // code, so a refresh cannot come back as a new choice.
    connect(type_, &QComboBox::activated, &reverb_,
            [this](int row) { reverb_.setPresetIndex(type_->itemData(row).toInt()); });
    connect(mix_, &EffectControlRow::valueEdited, &reverb_,
            [this](double v) { reverb_.setWetDryMix(float(v)); });
    connect(enabledSwitch(), &ToggleSwitch::clicked, &reverb_, [this](bool on) { reverb_.setEnabled(on); });
    // Reset selects the first type, "Small Room", and a mix of 25 percent; whether the reverb is
    // on stays unchanged.
    connect(resetButton(), &QPushButton::clicked, &reverb_, [this] {
        reverb_.setPresetIndex(0);
        reverb_.setWetDryMix(25);
    });
    connect(&reverb_, &ReverbManager::presetIndexChanged, this, &ReverbView::refresh);
    connect(&reverb_, &ReverbManager::wetDryMixChanged, this, &ReverbView::refresh);
    connect(&reverb_, &ReverbManager::isEnabledChanged, this, &ReverbView::refresh);
    // Fills the widgets from the manager once, since no change signal has arrived yet; the menu
    // items and the mix row must exist by now.
    refresh();
}

void ReverbView::refresh() {
    showEnabled(reverb_.isEnabled());
    {
        // An index no menu item has (edited preferences) shows no item.
        const QSignalBlocker quiet(type_);
        // For an unknown index such as 13, findData returns -1, and setting -1 clears the
        // selection. The blocker keeps the menu from announcing this change as its own.
        type_->setCurrentIndex(type_->findData(reverb_.presetIndex()));
    }
    mix_->setValue(reverb_.wetDryMix());
    mix_->setValueText(EffectValueText::wholePercent(reverb_.wetDryMix()));
}
