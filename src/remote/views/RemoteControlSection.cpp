/*
 * Builds the settings card that introduces the remote control, with a button that opens its
 * settings sheet. The server and preferences are only passed on to that sheet, which is created on
 * demand, one at a time.
 */
#include "remote/views/RemoteControlSection.h"

#include "remote/views/RemoteControlSettingsView.h"
#include "settings/views/SettingsCards.h"
#include "ui/CardFrame.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RemoteControlSection::RemoteControlSection(RemoteServerManager& server, Preferences& preferences, QWidget* parent)
    : QWidget(parent), server_(server), preferences_(preferences) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Remote Control"), &body);
    outer->addWidget(card);
    auto* explanation = new QLabel(QStringLiteral("Control playback from any device on your network"));
    explanation->setFont(Theme::font(Theme::TextStyle::subheadline));
    explanation->setWordWrap(true);
    Theme::useSecondaryText(explanation);
    configure_ = new QPushButton(QStringLiteral("Configure..."));
    connect(configure_, &QPushButton::clicked, this, &RemoteControlSection::showSheet);
    auto* row = new QHBoxLayout;
    row->addWidget(explanation, 1);
    row->addWidget(configure_);
    body->addLayout(row);
}

void RemoteControlSection::showSheet() {
    // A second click brings the open sheet forward. WA_DeleteOnClose destroys the sheet when it
    // closes, so this test depends on sheet_ being null by then.
    if (sheet_) {
        sheet_->raise();
        return;
    }
    sheet_ = new RemoteControlSettingsView(server_, preferences_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and makes the sheet modal to its window only.
    sheet_->open();
}
