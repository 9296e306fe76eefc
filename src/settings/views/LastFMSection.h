/*
 * Declares a settings card that mirrors an account manager's state and keeps only the progress of
 * a running sign-in for itself.
 */
#pragma once

#include <QWidget>

class CardFrame;
class LastFMManager;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Spinner;

// The Last.fm card: the connected account with "Disconnect" and the scrobbling switch, or the
// sign-in form. The typed password lives only in its field.
class LastFMSection : public QWidget {
    Q_OBJECT
public:
    enum class Face { connected, signIn };

    explicit LastFMSection(LastFMManager& manager, QWidget* parent = nullptr);

    // Derived from which face widget is shown, not from the manager, so it tells what the user
    // sees.
    Face face() const;
    bool isConnecting() const { return connecting_; }
    QLineEdit* usernameField() const { return username_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* connectButton() const { return connect_; }
    QPushButton* disconnectButton() const { return disconnect_; }
    QCheckBox* scrobblingToggle() const { return scrobbling_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* connectedLabel() const { return connectedAs_; }
    QLabel* memoryOnlyNote() const { return memoryOnly_; }

    // Does nothing while a sign-in is running or a field is empty.
    void connectLastFM();

private:
    QWidget* connectedFace();
    QWidget* signInFace();
    void showState();
    void updateConnectEnabled();

    // Held by reference and not owned: the manager must outlive this widget.
    LastFMManager& manager_;
    // This and the widget pointers below are owned through Qt's parent chain, so there is nothing
    // to delete here.
    QWidget* connectedFace_ = nullptr;
    QWidget* signInFace_ = nullptr;
    QLabel* connectedAs_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QCheckBox* scrobbling_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* connect_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* memoryOnly_ = nullptr;
    // True from the start of connectLastFM until its login callback; it blocks a second sign-in.
    bool connecting_ = false;
};
