#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

// The header row of a library page: its title in the large-title style, then room for the page's
// own controls, then the row count ("12 tracks"; no singular form) in the secondary colour.
class LibraryPageHeader : public QWidget {
    Q_OBJECT
public:
    explicit LibraryPageHeader(const QString& title, QWidget* parent = nullptr);

    // Puts a control after the flexible space, before the count.
    void addTrailing(QWidget* widget);
    void setCount(qsizetype count);
    QLabel* countLabel() const { return count_; }

    static QString countText(qsizetype count) { return QString::number(count) + QStringLiteral(" tracks"); }

private:
    QHBoxLayout* row_;
    QLabel* count_;
};
