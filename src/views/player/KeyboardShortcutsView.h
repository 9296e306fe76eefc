#pragma once

#include <QDialog>
#include <QList>

class QAbstractButton;
class QScrollArea;

// The reference card of the program's keys: a window-modal sheet of fixed text in five cards, with
// a close button. It does not read the bindings; the texts are the card's own.
class KeyboardShortcutsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static constexpr int sheetHeight = 500;
    static inline const QString title = QStringLiteral("Keyboard Shortcuts");

    struct Shortcut {
        const char* action;
        const char* keys;
    };
    struct Section {
        const char* title;
        QList<Shortcut> rows;
    };
    static const QList<Section>& sections();

    explicit KeyboardShortcutsView(QWidget* parent = nullptr);

    QAbstractButton* closeButton() const { return close_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // The cards in order, as widgets named "card:<section title>".
    QList<QWidget*> cards() const;

private:
    QWidget* buildHeader();
    QWidget* buildCard(const Section& section);

    QAbstractButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};
