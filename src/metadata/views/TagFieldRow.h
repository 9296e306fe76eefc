#pragma once

#include "metadata/TagField.h"

#include <QWidget>

class QLabel;
class QLineEdit;

// One field of the track editor: its label with the changed-field dot, and its text field.
class TagFieldRow : public QWidget {
    Q_OBJECT
public:
    TagFieldRow(TagField field, QWidget* parent = nullptr);

    TagField field() const { return field_; }
    QLineEdit* edit() const { return edit_; }
    QWidget* dirtyDot() const { return dot_; }
    void setDirtyShown(bool shown);
    // Shows a text without counting it as an edit.
    void display(const QString& text, const QString& placeholder);

signals:
    void edited(TagField field, const QString& text);

private:
    TagField field_;
    QLabel* label_;
    QWidget* dot_;
    QLineEdit* edit_;
};
