/*
 * Shows one rule as a row of editors and keeps the edited rule in rule_, which the pickers and the
 * value editor are filled from. A user's change first goes into rule_, then the whole rule is
 * emitted, so a listener gets a complete rule. A new field resets comparison and value and
 * rebuilds both editors; a new comparison or value changes just its own part. The value editor is
 * replaced at layout position 2, so the two pickers must stay at 0 and 1.
 */
#include "playlists/views/SmartPlaylistRuleRow.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int rowSpacing = 8;

} // namespace

SmartPlaylistRuleRow::SmartPlaylistRuleRow(const SmartPlaylistRule& rule, QWidget* parent)
    : QWidget(parent), rule_(rule) {
    setObjectName(QStringLiteral("ruleRow"));
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(rowSpacing);

    fieldPicker_ = new QComboBox(this);
    fieldPicker_->setObjectName(QStringLiteral("fieldPicker"));
    fieldPicker_->setFixedWidth(120);
    for (SmartPlaylistField field : SmartPlaylistFields::allCases()) {
        fieldPicker_->addItem(SmartPlaylistFields::displayName(field), static_cast<int>(field));
    }
    // Items are added in allCases() order, so the position in that list is also the picker's
    // index; chooseField relies on the same match.
    fieldPicker_->setCurrentIndex(static_cast<int>(SmartPlaylistFields::allCases().indexOf(rule_.field)));
    layout_->addWidget(fieldPicker_);

    comparisonPicker_ = new QComboBox(this);
    comparisonPicker_->setObjectName(QStringLiteral("comparisonPicker"));
    comparisonPicker_->setFixedWidth(140);
    fillComparisons();
    layout_->addWidget(comparisonPicker_);

    // Both pickers are in the layout by now, so inserting at position 2 is valid; the delete
    // button added afterwards lands at 3.
    buildValueEditor();

    deleteButton_ = new QToolButton(this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    deleteButton_->setAutoRaise(true);
    deleteButton_->setToolTip(QStringLiteral("Delete Rule"));
    Symbols::apply(deleteButton_, QStringLiteral("minus.circle.fill"),
                   Theme::system(Theme::SystemColor::red));
    layout_->addWidget(deleteButton_);

    // Connected after the initial values are in place: only the user's changes count.
    connect(fieldPicker_, &QComboBox::currentIndexChanged, this, &SmartPlaylistRuleRow::chooseField);
    connect(comparisonPicker_, &QComboBox::currentIndexChanged, this,
            &SmartPlaylistRuleRow::chooseComparison);
    connect(deleteButton_, &QToolButton::clicked, this, [this] { emit deleteRequested(rule_.id); });
}

void SmartPlaylistRuleRow::fillComparisons() {
    // Clearing, adding the first item and selecting an entry all change the current index.
    // Unblocked, each would run chooseComparison and emit a rule in the middle of a refill.
    const QSignalBlocker blocker(comparisonPicker_);
    comparisonPicker_->clear();
    const QList<SmartPlaylistComparison> offered = SmartPlaylistFields::availableComparisons(rule_.field);
    for (SmartPlaylistComparison comparison : offered) {
        comparisonPicker_->addItem(SmartPlaylistComparisons::displayName(comparison),
                                   static_cast<int>(comparison));
    }
    // A stored comparison the field does not offer still shows as it is, rather than as another one.
    int index = static_cast<int>(offered.indexOf(rule_.comparison));
    // The extra entry lasts until the next fill: chooseField picks an offered comparison, so
    // clear() then removes it for good.
    if (index < 0) {
        comparisonPicker_->addItem(SmartPlaylistComparisons::displayName(rule_.comparison),
                                   static_cast<int>(rule_.comparison));
        index = comparisonPicker_->count() - 1;
    }
    comparisonPicker_->setCurrentIndex(index);
}

void SmartPlaylistRuleRow::buildValueEditor() {
    if (valueEditor_ != nullptr) {
        layout_->removeWidget(valueEditor_);
        // Deleting at once works because this method runs from the constructor or from the field
        // picker's signal, not from a signal of the editor being deleted. For a date, the box
        // takes its text field and label with it.
        delete valueEditor_;
        valueEditor_ = nullptr;
    }
    const SmartPlaylistFieldKind kind = SmartPlaylistFields::kind(rule_.field);
    if (kind == SmartPlaylistFieldKind::flag) {
        auto* picker = new QComboBox(this);
        picker->setObjectName(QStringLiteral("flagPicker"));
        picker->setFixedWidth(80);
        // The label is for display; the rule stores the item data, the text "true" or "false".
        picker->addItem(QStringLiteral("Yes"), QStringLiteral("true"));
        picker->addItem(QStringLiteral("No"), QStringLiteral("false"));
        const int index = picker->findData(rule_.value);
        picker->setCurrentIndex(index < 0 ? 0 : index);
        // Connected after the index is set, so showing the stored value does not count as a
        // change.
        connect(picker, &QComboBox::currentIndexChanged, this, [this, picker](int) {
            rule_.value = picker->currentData().toString();
            emit ruleChanged(rule_);
        });
        valueEditor_ = picker;
        layout_->insertWidget(2, picker, 1, Qt::AlignLeft);
        return;
    }
    auto* field = new QLineEdit(rule_.value, this);
    field->setObjectName(QStringLiteral("valueField"));
    // textEdited fires for typing but not for setText, so filling the field from code would not
    // report a change. The text goes into the rule as typed.
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        rule_.value = text;
        emit ruleChanged(rule_);
    });
    if (kind != SmartPlaylistFieldKind::date) {
        field->setPlaceholderText(kind == SmartPlaylistFieldKind::text ? QStringLiteral("value")
                                                                       : QStringLiteral("0"));
        valueEditor_ = field;
        layout_->insertWidget(2, field, 1);
        return;
    }
    // The text field and its label share one box, so valueEditor_ is a single widget that the next
    // rebuild can remove whole.
    auto* box = new QWidget(this);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(4);
    field->setParent(box);
    field->setFixedWidth(60);
    boxLayout->addWidget(field);
    auto* days = new QLabel(QStringLiteral("days"), box);
    days->setObjectName(QStringLiteral("daysLabel"));
    Theme::useSecondaryText(days);
    boxLayout->addWidget(days);
    // The stretch takes up the spare width and keeps "days" right beside the narrow field.
    boxLayout->addStretch(1);
    valueEditor_ = box;
    layout_->insertWidget(2, box, 1);
}

void SmartPlaylistRuleRow::chooseField(int index) {
    const QList<SmartPlaylistField>& fields = SmartPlaylistFields::allCases();
    // A combo box reports -1 when nothing is selected, which must not index the list.
    if (index < 0 || index >= fields.size()) {
        return;
    }
    // Every change of field starts the rule afresh, even where the old comparison would fit.
    rule_.field = fields[index];
    // constFirst needs a non-empty list, so a field must offer at least one comparison.
    rule_.comparison = SmartPlaylistFields::availableComparisons(rule_.field).constFirst();
    // "true" matches the Yes that the picker shows first. Another field of kind flag would need
    // the same start value here, since the picker shows Yes for an empty value without writing it
    // to the rule.
    rule_.value = rule_.field == SmartPlaylistField::isFavorite ? QStringLiteral("true") : QString();
    // Both calls read rule_, so they come after the reset; listeners then hear of the change once,
    // with all parts in place.
    fillComparisons();
    buildValueEditor();
    emit ruleChanged(rule_);
}

void SmartPlaylistRuleRow::chooseComparison(int index) {
    if (index < 0) {
        return;
    }
    // Read from the item data, not from the index: the offered list depends on the field and may
    // have an extra entry at its end.
    rule_.comparison = static_cast<SmartPlaylistComparison>(comparisonPicker_->itemData(index).toInt());
    emit ruleChanged(rule_);
}
