#pragma once

#include <QString>
#include <QWidget>

// A page that is not built yet: its title, centred, so routing and navigation can be used and seen.
// Its object name is the view class that will take its place.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& viewName, const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }

private:
    QString title_;
};
