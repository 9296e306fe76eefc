/*
 * Builds a card with two faces, an account view and a sign-in form, and shows one of them
 * depending on what the manager reports. A click calls the manager, and the manager's change
 * signals lead back to showState, which rewrites the widgets from the manager's current values. A
 * sign-in runs through connectLastFM, which holds connecting_ until the login callback arrives.
 * Both faces and the note must exist before showState first runs, because it uses their widgets
 * without checking them.
 */
#include "settings/views/LastFMSection.h"

#include "settings/LastFMManager.h"
#include "settings/views/SettingsCards.h"
#include "ui/CardFrame.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

LastFMSection::LastFMSection(LastFMManager& manager, QWidget* parent) : QWidget(parent), manager_(manager) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* body = nullptr;
    CardFrame* card = SettingsCards::card(QStringLiteral("Last.fm Scrobbling"), &body);
    outer->addWidget(card);
    // Only one face is shown; a hidden face takes no room in the card.
    connectedFace_ = connectedFace();
    signInFace_ = signInFace();
    body->addWidget(connectedFace_);
    body->addWidget(signInFace_);
    memoryOnly_ = SettingsCards::caption(
        QStringLiteral("No keyring is available: the sign-in lasts only until Velmora quits and will not be "
                       "remembered."));
    memoryOnly_->setAccessibleName(QStringLiteral("Sign-in will not be remembered"));
    body->addWidget(memoryOnly_);

    // One slot serves all four signals, since showState rereads the whole state; the order in
    // which the manager emits them does not matter.
    connect(&manager_, &LastFMManager::isAuthenticatedChanged, this, &LastFMSection::showState);
    connect(&manager_, &LastFMManager::usernameChanged, this, &LastFMSection::showState);
    connect(&manager_, &LastFMManager::scrobblingEnabledChanged, this, &LastFMSection::showState);
    connect(&manager_, &LastFMManager::keychainPersistenceChanged, this, &LastFMSection::showState);
    // The signals report changes only, so the state at opening has to be read once by hand.
    showState();
}

QWidget* LastFMSection::connectedFace() {
    auto* face = new QWidget;
    auto* layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* account = new QHBoxLayout;
    auto* check = new QLabel;
    Symbols::apply(check, QStringLiteral("checkmark.circle.fill"), 16,
                   Theme::system(Theme::SystemColor::green));
    connectedAs_ = new QLabel;
    connectedAs_->setFont(Theme::font(Theme::TextStyle::subheadline));
    // Plain text keeps a username that contains markup characters from being rendered as rich
    // text.
    connectedAs_->setTextFormat(Qt::PlainText);
    disconnect_ = new QPushButton(QStringLiteral("Disconnect"));
    connect(disconnect_, &QPushButton::clicked, this, [this] { manager_.logout(); });
    account->addWidget(check);
    account->addWidget(connectedAs_);
    account->addStretch(1);
    account->addWidget(disconnect_);
    layout->addLayout(account);
    scrobbling_ = new QCheckBox(QStringLiteral("Enable Scrobbling"));
    // The comparison keeps a toggle that already agrees with the manager from being written back
    // to it.
    connect(scrobbling_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != manager_.isScrobblingEnabled()) {
            manager_.setScrobblingEnabled(on);
        }
    });
    layout->addWidget(scrobbling_);
    layout->addWidget(
        SettingsCards::caption(QStringLiteral("Tracks are scrobbled after 50% played or 4 minutes")));
    return face;
}

QWidget* LastFMSection::signInFace() {
    auto* face = new QWidget;
    auto* layout = new QVBoxLayout(face);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    username_ = new QLineEdit;
    username_->setPlaceholderText(QStringLiteral("Username"));
    username_->setAccessibleName(QStringLiteral("Username"));
    password_ = new QLineEdit;
    password_->setPlaceholderText(QStringLiteral("Password"));
    password_->setAccessibleName(QStringLiteral("Password"));
    password_->setEchoMode(QLineEdit::Password);
    error_ = new QLabel;
    error_->setFont(Theme::font(Theme::TextStyle::caption));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, Theme::system(Theme::SystemColor::red));
    error_->setPalette(red);
    error_->hide();
    connect_ = new QPushButton(QStringLiteral("Connect"));
    connect_->setDefault(false);
    // connectLastFM empties the visible text during a sign-in; the accessible name still
    // identifies the button then.
    connect_->setAccessibleName(QStringLiteral("Connect"));
    spinner_ = new Spinner(Spinner::Size::small);
    spinner_->hide();
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(connect_);
    buttonRow->addWidget(spinner_);
    buttonRow->addStretch(1);
    layout->addWidget(username_);
    layout->addWidget(password_);
    layout->addWidget(error_);
    layout->addLayout(buttonRow);
    layout->addWidget(SettingsCards::caption(
        QStringLiteral("Your password is sent directly to Last.fm and is not stored")));
    connect(username_, &QLineEdit::textChanged, this, &LastFMSection::updateConnectEnabled);
    connect(password_, &QLineEdit::textChanged, this, &LastFMSection::updateConnectEnabled);
    connect(connect_, &QPushButton::clicked, this, &LastFMSection::connectLastFM);
    // Both fields start empty, so this first call leaves Connect disabled until something is typed
    // in each.
    updateConnectEnabled();
    return face;
}

// Asks for visibility relative to this section, so the answer is right even while the section or
// its window is not on screen; isVisible would then be false for both faces.
LastFMSection::Face LastFMSection::face() const {
    return connectedFace_->isVisibleTo(this) ? Face::connected : Face::signIn;
}

void LastFMSection::showState() {
    connectedFace_->setVisible(manager_.isAuthenticated());
    signInFace_->setVisible(!manager_.isAuthenticated());
    connectedAs_->setText(QStringLiteral("Connected as ") + manager_.username());
    // setChecked emits toggled when the value changes; blocking it keeps a refresh from the
    // manager from running the user's toggle handler. The block ends with this function.
    const QSignalBlocker quiet(scrobbling_);
    scrobbling_->setChecked(manager_.isScrobblingEnabled());
    memoryOnly_->setVisible(!manager_.keepsSignInAcrossRuns());
}

// Runs on every edit of either field and at the start and end of a sign-in, so a change to
// connecting_ must be followed by a call to it.
void LastFMSection::updateConnectEnabled() {
    // No trimming: a single space is text.
    connect_->setEnabled(!username_->text().isEmpty() && !password_->text().isEmpty() && !connecting_);
}

void LastFMSection::connectLastFM() {
    // Repeats the button's own conditions, because this method is public and can be called without
    // a click; a second call during a sign-in does nothing.
    if (connecting_ || username_->text().isEmpty() || password_->text().isEmpty()) {
        return;
    }
    // Set before login is called, so that the callback's reset is the last write even if it were
    // to run inside that call.
    connecting_ = true;
    error_->clear();
    error_->hide();
    connect_->setText(QString());
    spinner_->show();
    updateConnectEnabled();
    // The callback may outlive the section, for instance when the window is closed during a
    // sign-in; the pointer then turns null and the result is dropped.
    QPointer<LastFMSection> self(this);
    manager_.login(username_->text(), password_->text(), [self](Result<QString> result) {
        if (!self) {
            return;
        }
        self->connecting_ = false;
        self->spinner_->hide();
        self->connect_->setText(QStringLiteral("Connect"));
        // Success empties both fields, which leaves Connect disabled and the password no longer
        // held in the form. Failure keeps the input, so the user can correct it and try again.
        if (result) {
            self->username_->clear();
            self->password_->clear();
        } else {
            self->error_->setText(result.errorMessage());
            self->error_->show();
        }
        // Comes after connecting_ is reset; called earlier, it would leave the button disabled
        // after a failed sign-in.
        self->updateConnectEnabled();
        self->showState();
    });
}
