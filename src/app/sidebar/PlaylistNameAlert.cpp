/*
 * Lays out the dialog in the constructor and leaves the rest to signals: a change of the field
 * decides again whether the confirm button is enabled, and the buttons end the dialog through
 * accept() or reject().
 */
#include "app/sidebar/PlaylistNameAlert.h"

#include "shared/UnicodeText.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PlaylistNameAlert::PlaylistNameAlert(const QString& title, const QString& message,
                                     const QString& confirmTitle, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    message_ = new QLabel(message, this);
    // Shows characters such as < and & literally; by default QLabel guesses whether a text is
    // rich.
    message_->setTextFormat(Qt::PlainText);
    layout->addWidget(message_);
    field_ = new QLineEdit(this);
    field_->setPlaceholderText(placeholder);
    layout->addWidget(field_);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    confirm_ = buttons->addButton(confirmTitle, QDialogButtonBox::AcceptRole);
    confirm_->setDefault(true);
    // The field starts empty and has sent no textChanged yet, so the first state is set by hand.
    confirm_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Three spaces leave the button disabled, "  Jazz " enables it. textChanged also fires for
    // setText(), so a name filled in by code counts too. The field keeps its untrimmed text.
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { confirm_->setEnabled(!trimmedName(text).isEmpty()); });
    setMinimumWidth(320);
}

QString PlaylistNameAlert::trimmedName(const QString& text) {
    return UnicodeText::trimBlanks(text);
}
