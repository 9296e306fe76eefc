/*
 * Fills a bare page with one centred, semi-bold heading in the theme's title font; the page takes
 * `viewName` as its object name and the heading is named pageTitle.
 */
#include "app/PlaceholderPage.h"

#include "ui/PlainText.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString& viewName, const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
    setObjectName(viewName);
    auto* layout = new QVBoxLayout(this);
    QLabel* heading = PlainText::label(title, this);
    heading->setObjectName(QStringLiteral("pageTitle"));
    heading->setFont(Theme::font(Theme::TextStyle::title, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
}
