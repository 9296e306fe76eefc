#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// One clickable result of the search pop-up: a 28 px picture (placeholder symbol until an image
// arrives), one or two lines of text and an optional trailing detail. Never takes the keyboard focus.
class SearchDropdownRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureSize = 28;

    struct Content {
        QString symbol;        // the placeholder's symbol
        bool circular = false; // artists are round, tracks and albums rounded squares
        QString firstLine;
        std::optional<QString> secondLine;
        std::optional<QString> trailing;
    };

    explicit SearchDropdownRow(Content content, QWidget* parent = nullptr);

    void setPicture(const QImage& image);
    bool hasPicture() const { return !picture_.isNull(); }
    const QImage& picture() const { return picture_; }
    bool isHovered() const { return hovered_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showPicture();

    Content content_;
    QImage picture_;
    QLabel* pictureLabel_ = nullptr;
    bool hovered_ = false;
    bool selected_ = false;
    bool pressed_ = false;
};
