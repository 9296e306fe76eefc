#pragma once

#include <QWidget>

class QLabel;

// The About tab: the program's icon, name and tagline, its version and build, and the credits.
class AboutSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsTab(QWidget* parent = nullptr);

    // The application's version, "1.0.0" when it has none; the build set at configure time, else "1".
    static QString appVersion();
    static QString buildNumber();

    QLabel* iconLabel() const { return icon_; }

private:
    QWidget* header();
    QWidget* versionCard();
    QWidget* creditsCard();

    QLabel* icon_ = nullptr;
};
