#pragma once

#include <QLineEdit>

// A search field tied to a text its host owns: every edit reports the new text (typed or set from
// outside, as a screen reader does), Return submits (and inserts nothing), Escape empties the field
// and gives up the keyboard focus, Down and Up ask the host to step through its suggestions.
class SearchTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int fontPixelSize = 13;

    explicit SearchTextField(const QString& placeholder, QWidget* parent = nullptr);

    // The host's text: replaces the field's only when it differs, so the caret and selection of a
    // field being edited stay where they are.
    void setBoundText(const QString& text);

Q_SIGNALS:
    // The user changed the text (typing, deleting, Escape).
    void boundTextEdited(const QString& text);
    void submitted();
    // Down (+1) or Up (-1): the field keeps the focus and its caret.
    void stepRequested(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* glass_ = nullptr; // the leading symbol, drawn again in a new look
    QString boundText_;
};
