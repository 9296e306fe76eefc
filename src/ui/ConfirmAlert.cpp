/*
 * Builds the alert, opens it without blocking and hands it back; the answer arrives later through
 * the finished signal, after open() has returned.
 */
#include "ui/ConfirmAlert.h"

#include "ui/PlainText.h"

#include <QMessageBox>
#include <QPushButton>

QMessageBox* ConfirmAlert::open(QWidget* parent, const QString& title, const QString& message,
                                const QString& confirmText, std::function<void()> confirmed) {
    auto* alert = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    PlainText::prepare(*alert); // the message may carry a playlist name
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = alert->addButton(confirmText, QMessageBox::DestructiveRole);
    // With the alert as context the connection goes when the alert does. Closing it any other way
    // leaves a different clicked button, and an empty function is skipped.
    QObject::connect(alert, &QMessageBox::finished, alert,
                     [alert, confirm, confirmed = std::move(confirmed)] {
                         if (alert->clickedButton() == confirm && confirmed) {
                             confirmed();
                         }
                     });
    alert->open();
    return alert;
}
