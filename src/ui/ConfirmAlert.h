#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The confirmation of a destructive step: "Cancel" and the step's own button, window-modal over
// `parent`, the text shown as plain text. `confirmed` runs only for the destructive button.
namespace ConfirmAlert {
QMessageBox* open(QWidget* parent, const QString& title, const QString& message, const QString& confirmText,
                  std::function<void()> confirmed);
}
