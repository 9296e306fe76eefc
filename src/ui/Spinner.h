#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress indicator: a ring of dots turning while the spinner is shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { small, regular };
    explicit Spinner(Size size = Size::regular, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    bool isSpinning() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int dots = 8;
    int diameter_;
    int step_ = 0;
    QTimer timer_;
};
