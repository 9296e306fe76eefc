#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class EmptyStateView;
class QComboBox;
class SectionIndexView;
class TileGridView;

// The frame the albums and artists pages share: a header with the page's large title and its
// "Sort" menu, and under it the tile grid with the empty state over it and the letter index over
// its trailing edge.
class GridPageFrame : public QWidget {
    Q_OBJECT
public:
    GridPageFrame(const QString& title, const QStringList& sortTitles, int pickerWidth,
                  const QString& emptySymbol, const QString& emptyHeading, QWidget* parent = nullptr);

    TileGridView* grid() const { return grid_; }
    SectionIndexView* sectionIndex() const { return index_; }
    QComboBox* sortPicker() const { return picker_; }
    EmptyStateView* emptyState() const { return empty_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeIndex();

    TileGridView* grid_;
    SectionIndexView* index_;
    QComboBox* picker_;
    EmptyStateView* empty_;
};
