#pragma once

#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

// Outside text (tags, playlist, script and file names) shown exactly as it is: never as markup,
// never as a mnemonic, never as a window-title placeholder.
class PlainText {
public:
    static QLabel* label(const QString& text, QWidget* parent = nullptr);
    static void setLabelText(QLabel* label, const QString& text);
    static void prepare(QMessageBox& box);
    // "&" doubled, so an action or menu title shows it instead of underlining the next letter.
    static QString actionTitle(const QString& text);
    // Tooltips are rich text when they look like markup; such text is escaped.
    static QString tooltip(const QString& text);
    // "[*]" stands for the modified marker in window titles; doubled it shows as written.
    static QString windowTitle(const QString& text);
};
