#pragma once

#include "models/SmartPlaylistRule.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// One line of the smart-playlist editor: field, comparison and a value editor chosen by the field,
// and a delete button. Edits are reported as the whole changed rule.
class SmartPlaylistRuleRow : public QWidget {
    Q_OBJECT
public:
    explicit SmartPlaylistRuleRow(const SmartPlaylistRule& rule, QWidget* parent = nullptr);

    const SmartPlaylistRule& rule() const { return rule_; }

signals:
    void ruleChanged(const SmartPlaylistRule& rule);
    void deleteRequested(const QUuid& ruleId);

private:
    void chooseField(int index);
    void chooseComparison(int index);
    void fillComparisons();
    void buildValueEditor();

    SmartPlaylistRule rule_;
    QHBoxLayout* layout_ = nullptr;
    QComboBox* fieldPicker_ = nullptr;
    QComboBox* comparisonPicker_ = nullptr;
    // The value editor of the current field: a text field, a text field with "days", or a Yes/No picker.
    QWidget* valueEditor_ = nullptr;
    QToolButton* deleteButton_ = nullptr;
};
