#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class EffectSlot;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QToolButton;

// One of the chain's eight rows: the dashed "Add Effect" row of an empty position, or the slot's
// handle, number, name and maker with its editor, bypass and remove buttons. It acts through the
// actions its list hands it; a press that moves far enough asks the list for a drag instead of a
// click. Focusable: Return or Space acts as a click.
class EffectSlotView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onAdd;
        std::function<void()> onRemove;
        std::function<void()> onBypass;
        std::function<void()> onOpenUI;
    };

    EffectSlotView(int index, Actions actions, QWidget* parent = nullptr);

    void setSlot(std::shared_ptr<EffectSlot> slot);
    void setSelected(bool selected);
    int index() const { return index_; }
    bool isSelected() const { return selected_; }
    bool isEmpty() const { return !slot_; }
    bool isDimmed() const;

    QLabel* nameLabel() const { return name_; }
    QLabel* makerLabel() const { return maker_; }
    QLabel* numberLabel() const { return number_; }
    QToolButton* openUIButton() const { return openUI_; }
    QToolButton* bypassButton() const { return bypass_; }
    QToolButton* removeButton() const { return remove_; }

    // A name without blanks split before its words: "XYCompressor" reads "XY Compressor".
    static QString spacedName(const QString& name);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click outside the buttons (an empty row's click is its "Add Effect" instead).
    void rowClicked(int index);
    void dragRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildEmptyLook();
    void buildFilledLook();
    void clearLook();
    void activate();
    QToolButton* addButton(const QString& symbol, const QString& help, const std::function<void()>& action);
    void refreshColours();

    const int index_;
    Actions actions_;
    std::shared_ptr<EffectSlot> slot_;
    bool selected_ = false;
    bool lookBuilt_ = false;
    QHBoxLayout* layout_;
    QGraphicsOpacityEffect* opacity_;
    QLabel* number_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* maker_ = nullptr;
    QToolButton* openUI_ = nullptr;
    QToolButton* bypass_ = nullptr;
    QToolButton* remove_ = nullptr;
    QPoint pressPos_;
    bool pressed_ = false;
};
