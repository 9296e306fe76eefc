/*
 * Builds a page that presents the program: the icon, name and tagline on top, then a version card
 * and a credits card in one scrolling column. The constructor calls header(), versionCard() and
 * creditsCard() in that order and stacks the widgets they return. The version, the build and the
 * application icon are read while the page is being built, so they have to be set before it is
 * created. Of the widgets, only the icon label is remembered, in icon_, which header() fills.
 */
#include "settings/views/AboutSettingsTab.h"

#include "settings/views/SettingsCards.h"
#include "ui/CardFrame.h"
#include "ui/Divider.h"
#include "ui/PaletteFollower.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#ifndef VELMORA_BUILD_NUMBER
// Defined here only when the build has not done so, which keeps the file compiling without that
// setting. It has to be a string literal, because buildNumber() passes it to fromLatin1.
#define VELMORA_BUILD_NUMBER ""
#endif

namespace {

// Returns a row without a parent; the layout it is added to gives it one. The stretch between the
// two labels pushes the value to the right edge.
QWidget* infoRow(const QString& label, const QString& value) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* name = SettingsCards::rowLabel(label);
    Theme::useSecondaryText(name);
    QLabel* text = SettingsCards::rowLabel(value);
    // The value is named together with its label, so a screen reader that lands on it says
    // "Version: 1.0.0" and not a bare number.
    text->setAccessibleName(label + QLatin1Char(' ') + value);
    layout->addWidget(name);
    layout->addStretch(1);
    layout->addWidget(text);
    return row;
}

// The icon clipped to rounded corners of radius 24 at 128 px.
QPixmap roundedIcon(const QIcon& icon) {
    QPixmap image = icon.pixmap(128, 128);
    // Sized from the pixmap received and not from 128, because an icon may hand back a smaller one
    // than was asked for.
    QPixmap rounded(image.size());
    // A new pixmap has undefined contents, and the corners outside the clip are never painted, so
    // they must be cleared first.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rounded.rect()), 24, 24);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, image);
    return rounded;
}

} // namespace

AboutSettingsTab::AboutSettingsTab(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    // scrollingColumn sets `column` through the pointer, so this call has to come before the first
    // use of it.
    outer->addWidget(SettingsCards::scrollingColumn(new QWidget, &column));
    column->setSpacing(24);
    column->addWidget(header());
    column->addWidget(new Divider(Qt::Horizontal));
    column->addWidget(versionCard());
    column->addWidget(creditsCard());
    column->addStretch(1);
}

QString AboutSettingsTab::appVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QString AboutSettingsTab::buildNumber() {
    const QString build = QString::fromLatin1(VELMORA_BUILD_NUMBER);
    return build.isEmpty() ? QStringLiteral("1") : build;
}

QWidget* AboutSettingsTab::header() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(12);
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    const QIcon appIcon = QApplication::windowIcon();
    // An icon can be set and still list no sizes to draw from; it takes the fallback as well, so
    // the label is not left blank.
    if (!appIcon.isNull() && !appIcon.availableSizes().isEmpty()) {
        icon_->setPixmap(roundedIcon(appIcon));
        auto* shadow = new QGraphicsDropShadowEffect(icon_);
        // An alpha of 51 out of 255 is a black at 20 percent.
        shadow->setColor(QColor(0, 0, 0, 51));
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 4);
        icon_->setGraphicsEffect(shadow);
    } else {
        // No icon of its own: the symbol on a tinted rounded square.
        const QColor accent = Theme::accent(palette());
        Symbols::apply(icon_, QStringLiteral("music.note.house.fill"), 100, accent);
        // The symbol of 100 is centred in a square of 124, which leaves 12 on each side for the
        // tint.
        icon_->setFixedSize(124, 124);
        // The tint is worked out from the palette handed in, not from `accent` above, so the
        // background can change with the palette. Its alpha of 26 out of 255 is about 10 percent.
        PaletteFollower::useStyleSheet(icon_, [](const QPalette& p) {
            const QColor tint = Theme::accent(p);
            return QStringLiteral("background: rgba(%1,%2,%3,26); border-radius: 20px;")
                .arg(tint.red())
                .arg(tint.green())
                .arg(tint.blue());
        });
    }
    auto* name = new QLabel(QStringLiteral("Velmora"));
    name->setFont(Theme::font(Theme::TextStyle::title, QFont::Bold));
    auto* tagline = new QLabel(QStringLiteral("A modern music player for Linux"));
    tagline->setFont(Theme::font(Theme::TextStyle::subheadline));
    Theme::useSecondaryText(tagline);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(tagline, 0, Qt::AlignHCenter);
    return box;
}

QWidget* AboutSettingsTab::versionCard() {
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Version Information"), &body);
    body->addWidget(infoRow(QStringLiteral("Version:"), appVersion()));
    body->addWidget(infoRow(QStringLiteral("Build:"), buildNumber()));
    return card;
}

QWidget* AboutSettingsTab::creditsCard() {
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Credits & Acknowledgments"), &body);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    auto* builtWith = new QLabel(QStringLiteral("Built with:"));
    builtWith->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::Medium));
    lines->addWidget(builtWith);
    for (const QString& credit : {QStringLiteral("• PulseAudio - High-quality audio playback"),
                                  QStringLiteral("• Qt - Modern user interface framework"),
                                  QStringLiteral("• SQLite - Efficient database management")}) {
        lines->addWidget(SettingsCards::caption(credit));
    }
    body->addLayout(lines);
    return card;
}
