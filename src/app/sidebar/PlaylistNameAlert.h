#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

// An alert asking for a playlist name: title, message, a name field and Cancel and a confirm
// button, which stays disabled while the name holds nothing but white space. Window-modal.
class PlaylistNameAlert : public QDialog {
    Q_OBJECT
public:
    static inline const QString placeholder = QStringLiteral("Playlist name");

    PlaylistNameAlert(const QString& title, const QString& message, const QString& confirmTitle,
                      QWidget* parent);

    QLineEdit* nameField() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* messageLabel() const { return message_; }

    // Leading and trailing spaces and tabs (any space separator) go; line breaks stay.
    static QString trimmedName(const QString& text);

private:
    QLabel* message_;
    QLineEdit* field_;
    QPushButton* confirm_;
    QPushButton* cancel_;
};
