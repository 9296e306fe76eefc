#pragma once

#include "remote/views/RemoteControlSettingsView.h"

#include <QPointer>
#include <QWidget>

class Preferences;
class QPushButton;
class RemoteServerManager;

// The Playback tab's "Remote Control" card: one line of explanation and "Configure...", which opens
// the remote-control sheet over the settings window.
class RemoteControlSection : public QWidget {
    Q_OBJECT
public:
    RemoteControlSection(RemoteServerManager& server, Preferences& preferences, QWidget* parent = nullptr);

    QPushButton* configureButton() const { return configure_; }
    // The open sheet, none when it is closed.
    RemoteControlSettingsView* sheet() const { return sheet_; }
    void showSheet();

private:
    RemoteServerManager& server_;
    Preferences& preferences_;
    QPushButton* configure_ = nullptr;
    QPointer<RemoteControlSettingsView> sheet_;
};
