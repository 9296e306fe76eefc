#pragma once

#include "ui/SectionIndexTracker.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

// The narrow A–Z and "#" strip beside a long alphabetical list: letters the list has are drawn in
// the text colour, the others faded; a click or a drag reports each available letter under the
// pointer once (see SectionIndexTracker), and the host scrolls its list to that section.
class SectionIndexView : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowWidth = 16;
    static constexpr int rowHeight = 13;
    static constexpr int rowSpacing = 1;
    static constexpr int verticalInset = 4;
    static constexpr int horizontalInset = 2;
    static constexpr int trailingInset = 4;
    static constexpr double unavailableOpacity = 0.3;

    explicit SectionIndexView(QWidget* parent = nullptr);

    void setAvailableLetters(const QSet<QString>& letters);
    const QSet<QString>& availableLetters() const { return available_; }
    // Reports an available letter as a click on it does (a screen reader's press).
    void chooseLetter(const QString& letter);
    // Called with each chosen letter, as is the signal.
    void setOnSelect(std::function<void(const QString&)> onSelect) { onSelect_ = std::move(onSelect); }

    bool isDragging() const { return tracker_.isDragging(); }
    std::optional<QString> hoveredLetter() const { return tracker_.hoveredLetter(); }
    // The centre of a letter's row, in the view's coordinates.
    QPoint rowCenter(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void letterSelected(const QString& letter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void pointerAt(double y);

    QSet<QString> available_;
    SectionIndexTracker tracker_;
    std::function<void(const QString&)> onSelect_;
};
