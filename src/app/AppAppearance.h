#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

class Preferences;

// The program's light or dark look from the preference "appAppearance", applied to every window at
// once and again whenever the preference changes (the settings window writes it). Main thread.
class AppAppearance : public QObject {
    Q_OBJECT
public:
    enum class ColorScheme { light, dark };
    static inline const QString preferenceKey = QStringLiteral("appAppearance");

    // Exactly "light" or "dark" force that look; anything else follows the system.
    static std::optional<ColorScheme> colorScheme(const QString& value);
    static QPalette palette(ColorScheme scheme);

    // Takes the application's current palette as the system's look, then applies the preference.
    explicit AppAppearance(Preferences& preferences, QObject* parent = nullptr);

    std::optional<ColorScheme> current() const;
    void apply();

private:
    Preferences& preferences_;
    QPalette systemPalette_;
};
