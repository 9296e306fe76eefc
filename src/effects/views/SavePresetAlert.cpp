/*
 * Asks for a preset name and reports it through a signal, leaving the saving to whoever is
 * connected. Each edit decides anew whether Save is enabled, by the same trimming that produces
 * the reported name. Both buttons empty the field before closing, so a dialog shown again starts
 * blank.
 */
#include "effects/views/SavePresetAlert.h"

#include "shared/UnicodeText.h"
#include "ui/Theme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SavePresetAlert::SavePresetAlert(QWidget* parent) : QDialog(parent), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("SavePresetAlert"));
    setWindowTitle(QStringLiteral("Save Preset"));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Save Preset"), this);
    title->setFont(Theme::font(Theme::TextStyle::headline));
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Enter a name for your custom preset"), this));
    field_->setPlaceholderText(QStringLiteral("Preset name"));
    field_->setAccessibleName(QStringLiteral("Preset name"));
    column->addWidget(field_);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    save_ = buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    // As the default button, Save also answers Enter in the name field, though not while it is
    // disabled.
    save_->setDefault(true);
    // The field starts empty without emitting textChanged, so the first state has to be set by
    // hand.
    save_->setEnabled(false);
    column->addWidget(buttons);

    connect(field_, &QLineEdit::textChanged, this, [this] { save_->setEnabled(!trimmedName().isEmpty()); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        field_->clear();
        reject();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The name is taken before the field is cleared, since clearing would leave nothing to
        // read.
        const QString name = trimmedName();
        field_->clear();
        // A blank name closes the dialog without a signal, so receivers never get an empty one.
        if (!name.isEmpty()) {
            Q_EMIT saveRequested(name);
        }
        accept();
    });
}

QString SavePresetAlert::trimmedName() const {
    return UnicodeText::trimBlanks(field_->text());
}
