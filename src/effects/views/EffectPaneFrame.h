#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QPushButton;
class ToggleSwitch;

// What the effect panes share: a header of the on/off switch, the title and "Reset" (with room
// for more before "Reset"), and a block of controls below it that is dimmed to 40 % and takes no
// pointer input while the effect is off. The header always works.
class EffectPaneFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr double kOffOpacity = 0.4;

    EffectPaneFrame(const QString& switchLabel, const QString& title, QWidget* parent = nullptr);

    ToggleSwitch* enabledSwitch() const { return switch_; }
    QLabel* titleLabel() const { return title_; }
    QPushButton* resetButton() const { return reset_; }
    QWidget* controlBlock() const { return block_; }
    bool isBlockDimmed() const;

protected:
    // Shows the effect's switch state: the switch, the title's colour and the block.
    void showEnabled(bool enabled);
    void insertHeaderItem(QWidget* item);
    // Small bordered buttons of the header.
    QPushButton* headerButton(const QString& text);

private:
    ToggleSwitch* switch_;
    QLabel* title_;
    QPushButton* reset_;
    QHBoxLayout* header_;
    QWidget* block_;
    QGraphicsOpacityEffect* dim_;
};
