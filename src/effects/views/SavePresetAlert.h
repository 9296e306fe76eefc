#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "Save Preset": asks for the name of a custom equaliser preset. "Save" is enabled only for a
// name that is not blank once spaces and tabs are trimmed from its ends; the name is handed on
// trimmed. Window-modal over its parent.
class SavePresetAlert : public QDialog {
    Q_OBJECT
public:
    explicit SavePresetAlert(QWidget* parent = nullptr);

    QLineEdit* nameField() const { return field_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString trimmedName() const;

Q_SIGNALS:
    void saveRequested(const QString& name);

private:
    QLineEdit* field_;
    QPushButton* save_;
    QPushButton* cancel_;
};
