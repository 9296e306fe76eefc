#pragma once

#include "ui/ToggleSwitch.h"

#include <QDialog>
#include <QImage>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class Preferences;
class RemoteServerManager;
class Spinner;

// The remote-control sheet: the server's state first (while it runs its address as text and a QR
// code of the address with the token, "Starting server..." while it is switched on but not ready),
// then the switch, the port (applied on Return only) and the bearer token with Copy and Regenerate.
// Holds no setting of its own.
class RemoteControlSettingsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 420;
    static constexpr int sheetHeight = 480;
    static constexpr int qrSide = 180;

    enum class StatusCard { none, starting, running };

    RemoteControlSettingsView(RemoteServerManager& server, Preferences& preferences, QWidget* parent = nullptr);

    // The field's text as a port: an optional sign and digits, 1025...65535; nothing otherwise.
    static std::optional<quint16> parsePort(const QString& text);
    // What the QR code holds: the address with the token in its fragment, so that a phone's browser
    // opens the page signed in.
    static QString joinLink(const QString& serverURL, const QString& token);
    // The QR code of the text, ten pixels a module; none when it cannot be made.
    static std::optional<QImage> qrCodeImage(const QString& text);

    void loadPort();
    void applyPort();
    void setRemoteControlEnabled(bool enabled);
    void copyToken();
    void regenerateToken();

    StatusCard statusCard() const { return status_; }
    ToggleSwitch* enableToggle() const { return enable_; }
    QLineEdit* portField() const { return port_; }
    QLineEdit* tokenField() const { return token_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* regenerateButton() const { return regenerate_; }
    QPushButton* doneButton() const { return done_; }
    QLabel* memoryOnlyNote() const { return memoryOnly_; }
    QLabel* keyringNote() const { return keyring_; }
    QLineEdit* urlField() const { return url_; }
    QLabel* qrLabel() const { return qr_; }
    QWidget* runningCard() const { return runningCard_; }
    QWidget* startingCard() const { return startingCard_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* header();
    QWidget* enableCard();
    QWidget* portCard();
    QWidget* tokenCard();
    QWidget* makeRunningCard();
    QWidget* makeStartingCard();
    bool isRemoteControlEnabled() const;
    void showToken();
    void showStatus();

    RemoteServerManager& server_;
    Preferences& preferences_;
    StatusCard status_ = StatusCard::none;
    QPushButton* done_ = nullptr;
    ToggleSwitch* enable_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* token_ = nullptr;
    QLabel* memoryOnly_ = nullptr;
    QLabel* keyring_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* regenerate_ = nullptr;
    QWidget* runningCard_ = nullptr;
    QWidget* startingCard_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLabel* qr_ = nullptr;
    Spinner* spinner_ = nullptr;
};
