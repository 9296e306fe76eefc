#pragma once

#include <QStringList>
#include <QWidget>

class HeaderPicture;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The head of the album and artist pages: the picture, then a column with the title, an optional
// line under it, the info texts and the four play and queue buttons.
class DetailHeader : public QWidget {
    Q_OBJECT
public:
    enum class Action { play, shuffle, addToQueue, playNext };

    // Takes the picture into its layout.
    DetailHeader(HeaderPicture* picture, QWidget* parent = nullptr);

    HeaderPicture* picture() const { return picture_; }
    void setTitle(const QString& title);
    QString title() const;
    // A line between the title and the info texts (the album's artist); the header keeps it.
    void setSubtitle(QWidget* subtitle);
    // Plain texts side by side, 8 apart; separators are texts of their own.
    void setInfoTexts(const QStringList& texts);
    QStringList infoTexts() const { return infoTexts_; }
    QPushButton* button(Action action) const;

Q_SIGNALS:
    void actionTriggered(DetailHeader::Action action);

private:
    QWidget* buildButtons();

    HeaderPicture* picture_;
    QLabel* title_;
    QBoxLayout* subtitleSlot_;
    QHBoxLayout* info_;
    QStringList infoTexts_;
    QList<QPushButton*> buttons_;
};
