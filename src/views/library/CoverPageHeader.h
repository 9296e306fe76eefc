#pragma once

#include "ui/Theme.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

// The header of the playlist and recently opened pages: a 100-point cover (a tinted fill under the
// page's symbol), the title in the large-title style, "N song(s) • duration" and a row of buttons.
class CoverPageHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int coverSize = 100;

    CoverPageHeader(const QString& symbol, Theme::SystemColor color, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The count and total of the page's whole list.
    void setTracks(qsizetype count, double totalSeconds);
    // A button of the row with its symbol; the row keeps the order of the calls.
    QPushButton* addButton(const QString& symbol, const QString& text, const QString& objectName);

    QLabel* titleLabel() const { return title_; }
    QLabel* infoLabel() const { return info_; }
    QLabel* cover() const { return cover_; }

    // "1 song", "24 songs"; with a bullet and the duration when there is at least one.
    static QString infoText(qsizetype count, double totalSeconds);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintCover();

    QString symbol_;
    Theme::SystemColor color_;
    QLabel* cover_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* info_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
};
