/*
 * Builds the sheet's cards once in the constructor, then fills them from two sources it does not
 * own: the preferences (port and on/off) and the server manager (address, token, running state). A
 * user's action writes to its source first, and showStatus() or showToken() then redraws the
 * widgets from there, so the sheet shows what is stored rather than what was clicked. The
 * manager's signals lead to the same two methods. The token is first asked for in showEvent(), not
 * in the constructor, because reading it may bring up a keyring prompt.
 */
#include "remote/views/RemoteControlSettingsView.h"

#include "platform/QrEncoder.h"
#include "remote/RemoteAuthToken.h"
#include "remote/RemoteServerManager.h"
#include "settings/views/SettingsCards.h"
#include "shared/Preferences.h"
#include "ui/CardFrame.h"
#include "ui/Divider.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/ToggleSwitch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Vertical cards only: the starting card runs horizontally and sets the same margins itself.
QVBoxLayout* cardLayout(CardFrame* card, int spacing) {
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(CardFrame::padding, CardFrame::padding, CardFrame::padding, CardFrame::padding);
    layout->setSpacing(spacing);
    return layout;
}

// Made without a parent, like the other helpers' widgets: the layout that takes it in gives it
// one, so the caller must add it to a layout.
QLabel* bodyLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(Theme::TextStyle::body));
    return label;
}

QLabel* secondaryLabel(const QString& text, Theme::TextStyle style) {
    auto* label = new QLabel(text);
    label->setFont(Theme::font(style));
    // The sheet has a fixed width and no horizontal scroll bar, so a long line has to wrap or it
    // would be cut off.
    label->setWordWrap(true);
    Theme::useSecondaryText(label);
    return label;
}

// A value shown as text that can be selected and copied but not edited. A read-only field rather
// than a label, so that a screen reader reads the value itself (and can spell it), not only its name.
QLineEdit* valueField(const QFont& font, const QString& accessibleName) {
    auto* field = new QLineEdit;
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFont(font);
    field->setAccessibleName(accessibleName);
    QPalette palette = field->palette();
    // Lets the card show through behind the text, so the field looks like a label.
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    return field;
}

// Wide enough for `text` in the field's font, with the field's own margins.
void fitWidth(QLineEdit* field, const QString& text) {
    // Measured with the field's current font, so the font must be set first. It is only a minimum:
    // the layout may still give the field more.
    field->setMinimumWidth(field->fontMetrics().horizontalAdvance(text) + 12);
}

// The code drawn with hard pixel edges, scaled to fit the side, on white with rounded corners.
QPixmap qrPixmap(const QImage& code, int side) {
    QImage canvas(side, side, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, side, side), CardFrame::cornerRadius, CardFrame::cornerRadius);
    painter.setClipPath(corners);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Nearest-pixel scaling keeps the modules purely black or white, where smoothing would blur
    // their edges into grey. Any space the aspect ratio leaves over is split evenly below; a
    // square code fills the side and both offsets are 0.
    const QImage scaled = code.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation);
    painter.drawImage(QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    // The painter has to finish with the canvas before it is turned into a pixmap.
    painter.end();
    return QPixmap::fromImage(canvas);
}

} // namespace

// The cards must all exist before the first showStatus(), which uses the switch, the address
// field, the code's label and both status cards without checking for null.
RemoteControlSettingsView::RemoteControlSettingsView(RemoteServerManager& server, Preferences& preferences,
                                                     QWidget* parent)
    : QDialog(parent), server_(server), preferences_(preferences) {
    setWindowTitle(QStringLiteral("Remote Control"));
    // Blocks the parent window only, not the program's other windows.
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header());
    outer->addWidget(new Divider(Qt::Horizontal));

    auto* scroll = new QScrollArea;
    // The content follows the viewport's width, which is what makes the wrapped labels break at
    // the right place.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the cards' width constant when a status card appears or
    // goes and the content's height changes.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(20);
    // Without this the cards would spread over the spare height whenever both status cards are
    // hidden.
    column->setAlignment(Qt::AlignTop);
    // The address and its code first: below the other cards they would sit under the sheet's fold.
    runningCard_ = makeRunningCard();
    startingCard_ = makeStartingCard();
    column->addWidget(runningCard_);
    column->addWidget(startingCard_);
    column->addWidget(enableCard());
    column->addWidget(portCard());
    column->addWidget(tokenCard());
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The running state and the address come as separate signals, and the running card needs both,
    // so whichever arrives last completes it.
    connect(&server_, &RemoteServerManager::isRunningChanged, this, &RemoteControlSettingsView::showStatus);
    connect(&server_, &RemoteServerManager::serverURLChanged, this, &RemoteControlSettingsView::showStatus);
    connect(&server_, &RemoteServerManager::authTokenChanged, this, [this] {
        showToken();
        showStatus(); // the code carries the token
    });
    // The server may have been running before the sheet was made, in which case no signal is
    // coming to say so.
    showStatus();
}

// Sits outside the scroll area, so Done stays in reach however far the cards are scrolled.
QWidget* RemoteControlSettingsView::header() {
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(CardFrame::padding, CardFrame::padding, CardFrame::padding, CardFrame::padding);
    auto* title = new QLabel(QStringLiteral("Remote Control"));
    title->setFont(Theme::font(Theme::TextStyle::headline));
    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setDefault(false);
    done_->setAutoDefault(false); // Return belongs to the port field
    // Closing saves nothing: the switch and the token take effect at once, and a port typed
    // without Return is dropped, since the next showing reads the stored one again.
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(done_);
    return bar;
}

QWidget* RemoteControlSettingsView::enableCard() {
    auto* card = new CardFrame;
    auto* layout = cardLayout(card, 8);
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(bodyLabel(QStringLiteral("Enable Remote Control")));
    texts->addWidget(secondaryLabel(QStringLiteral("Allow devices on your network to control playback"),
                                    Theme::TextStyle::caption));
    // A switch of the program's own: the style's check box hardly shows on the dark look's card.
    enable_ = new ToggleSwitch(QStringLiteral("Enable Remote Control"));
    // Toggled, not clicked: a screen reader's toggle action changes the switch without a click.
    connect(enable_, &QAbstractButton::toggled, this, &RemoteControlSettingsView::setRemoteControlEnabled);
    row->addLayout(texts, 1);
    row->addWidget(enable_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addWidget(secondaryLabel(QStringLiteral("Remote control uses plain HTTP: anyone on your network who "
                                                    "has the token can control playback."),
                                     Theme::TextStyle::caption));
    return card;
}

QWidget* RemoteControlSettingsView::portCard() {
    auto* card = new CardFrame;
    auto* layout = cardLayout(card, 8);
    port_ = new QLineEdit;
    port_->setPlaceholderText(QStringLiteral("8080"));
    port_->setFixedWidth(80);
    port_->setAlignment(Qt::AlignCenter);
    port_->setAccessibleName(QStringLiteral("Port"));
    // No validator is set, so Return is reported for any text and parsePort() alone decides what
    // is accepted.
    connect(port_, &QLineEdit::returnPressed, this, &RemoteControlSettingsView::applyPort);
    layout->addLayout(SettingsCards::row(bodyLabel(QStringLiteral("Port")), port_));
    return card;
}

QWidget* RemoteControlSettingsView::tokenCard() {
    auto* card = new CardFrame;
    auto* layout = cardLayout(card, 8);
    layout->addWidget(bodyLabel(QStringLiteral("Authentication Token")));
    layout->addWidget(secondaryLabel(QStringLiteral("Include this token in API requests as a Bearer token"),
                                     Theme::TextStyle::caption));
    auto* row = new QHBoxLayout;
    token_ = valueField(Theme::monospacedFont(Theme::TextStyle::caption), QStringLiteral("Authentication Token"));
    // Room for 32 characters. The font is monospaced, so zeros measure the same as any other
    // digits or letters, and the width can be fixed before a token is known.
    fitWidth(token_, QString(32, QLatin1Char('0')));
    copy_ = new QPushButton(QStringLiteral("Copy"));
    regenerate_ = new QPushButton(QStringLiteral("Regenerate"));
    for (QPushButton* button : {copy_, regenerate_}) {
        // Small buttons: at the style's usual width the row would not fit the sheet beside the token.
        button->setAutoDefault(false);
        button->setFont(Theme::font(Theme::TextStyle::callout));
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 20);
    }
    connect(copy_, &QPushButton::clicked, this, &RemoteControlSettingsView::copyToken);
    connect(regenerate_, &QPushButton::clicked, this, &RemoteControlSettingsView::regenerateToken);
    row->setSpacing(6);
    row->addWidget(token_);
    row->addStretch(1);
    row->addWidget(copy_);
    row->addWidget(regenerate_);
    layout->addLayout(row);
    // Said before the keychain is first asked: on a desktop without a keyring, that question is the
    // desktop's own dialog offering to make one, which says nothing of what it is for.
    keyring_ = secondaryLabel(QStringLiteral("Velmora keeps the token in your desktop's keyring, so that it stays "
                                             "the same after Velmora quits. If your desktop asks you to create a "
                                             "keyring, this is why."),
                              Theme::TextStyle::caption);
    // Hidden until showEvent() is about to ask for the token, or showToken() finds that it is not
    // kept.
    keyring_->setVisible(false);
    layout->addWidget(keyring_);
    memoryOnly_ = secondaryLabel(QStringLiteral("The token will not be remembered after Velmora quits."),
                                 Theme::TextStyle::caption);
    layout->addWidget(memoryOnly_);
    return card;
}

QWidget* RemoteControlSettingsView::makeRunningCard() {
    auto* card = new CardFrame;
    auto* layout = cardLayout(card, 16);
    layout->setAlignment(Qt::AlignHCenter);
    auto* state = new QHBoxLayout;
    state->setSpacing(8);
    auto* dot = new QLabel;
    QPixmap circle(8, 8);
    circle.fill(Qt::transparent);
    QPainter painter(&circle);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::system(Theme::SystemColor::green));
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    // The painter must let go of the pixmap before the label takes it.
    painter.end();
    dot->setPixmap(circle);
    state->addStretch(1);
    state->addWidget(dot);
    state->addWidget(secondaryLabel(QStringLiteral("Server running"), Theme::TextStyle::subheadline));
    state->addStretch(1);
    layout->addLayout(state);
    url_ = valueField(Theme::monospacedFont(Theme::TextStyle::body), QStringLiteral("Server address"));
    url_->setAlignment(Qt::AlignCenter);
    layout->addWidget(url_);
    auto* scan = secondaryLabel(QStringLiteral("Scan with your phone to connect"), Theme::TextStyle::caption);
    scan->setAlignment(Qt::AlignCenter);
    layout->addWidget(scan);
    qr_ = new QLabel;
    // The same side showStatus() draws the pixmap at, so the label neither crops nor pads it.
    qr_->setFixedSize(qrSide, qrSide);
    qr_->setAccessibleName(QStringLiteral("QR code of the server address and token"));
    layout->addWidget(qr_, 0, Qt::AlignHCenter);
    return card;
}

QWidget* RemoteControlSettingsView::makeStartingCard() {
    auto* card = new CardFrame;
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(CardFrame::padding, CardFrame::padding, CardFrame::padding, CardFrame::padding);
    layout->setSpacing(8);
    spinner_ = new Spinner(Spinner::Size::small);
    layout->addStretch(1);
    layout->addWidget(spinner_);
    layout->addWidget(secondaryLabel(QStringLiteral("Starting server..."), Theme::TextStyle::subheadline));
    layout->addStretch(1);
    return card;
}

void RemoteControlSettingsView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. Reloading then would wipe out a port that is still being typed.
    if (event->spontaneous()) {
        return;
    }
    loadPort();
    if (server_.isAuthTokenLoaded()) {
        showToken();
    } else {
        // The first read of the run may bring the keyring's prompt: the sheet is up, saying why, first.
        token_->clear();
        keyring_->setVisible(true);
        memoryOnly_->setVisible(false);
        // There is no token to copy or replace yet; showToken() turns both buttons on again once
        // authTokenChanged arrives.
        copy_->setEnabled(false);
        regenerate_->setEnabled(false);
        // Asked last, so that the note and the buttons are already set should the answer come
        // during this very call.
        server_.loadAuthToken();
    }
    // The on/off preference may have changed while the sheet was closed, and no signal connected
    // here reports that.
    showStatus();
}

// Reads the digits by hand, so blanks, separators and other scripts' digits are refused: "+8080"
// and "08080" give 8080, while " 8080", "80a" and "-8080" give nothing.
std::optional<quint16> RemoteControlSettingsView::parsePort(const QString& text) {
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))) {
        negative = text[0] == QLatin1Char('-');
        start = 1;
    }
    // Empty text, or a sign with no digits after it.
    if (start == text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - u'0');
        // Tested after each digit, so value is at most 65535 before the next one and can reach no
        // more than 655359: a long row of digits ends here and cannot overflow.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if ((negative && value != 0) || value < 1025) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

// Percent-encoding keeps a character of the token from being taken for link syntax: "a&b" becomes
// "#token=a%26b".
QString RemoteControlSettingsView::joinLink(const QString& serverURL, const QString& token) {
    // In the fragment, which the browser never sends; the page reads it and takes it off the address.
    return serverURL + QStringLiteral("#token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
}

std::optional<QImage> RemoteControlSettingsView::qrCodeImage(const QString& text) {
    const std::optional<QImage> code = QrEncoder::encode(text.toUtf8(), QrEncoder::ErrorCorrection::medium);
    if (!code) {
        return std::nullopt;
    }
    // Whole-number, nearest-pixel enlargement keeps every module an exact square: 29 modules
    // become 290 pixels.
    return code->scaled(code->width() * 10, code->height() * 10, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void RemoteControlSettingsView::loadPort() {
    // A stored 0 counts as no port chosen. applyPort() cannot write one, because parsePort()
    // refuses anything below 1025.
    const std::int64_t stored = preferences_.integerForKey(RemoteServerManager::portKey);
    port_->setText(QString::number(stored == 0 ? RemoteServerManager::kDefaultPort : stored));
}

// Text that is no valid port changes nothing: the field keeps it and the stored port stays.
void RemoteControlSettingsView::applyPort() {
    const std::optional<quint16> port = parsePort(port_->text());
    if (!port) {
        return;
    }
    // Stored before start(), which is given no port. With the switch off it is only stored.
    preferences_.setInteger(RemoteServerManager::portKey, *port);
    if (isRemoteControlEnabled()) {
        server_.start();
        showStatus();
    }
}

// What the user asked for, not what the server is doing; the gap between the two is the starting
// state.
bool RemoteControlSettingsView::isRemoteControlEnabled() const {
    return preferences_.boolForKey(RemoteServerManager::enabledKey);
}

void RemoteControlSettingsView::setRemoteControlEnabled(bool enabled) {
    // Written before the server is touched: a signal sent during start() or stop() runs
    // showStatus(), which would set the switch back if it still read the old value.
    preferences_.setBool(RemoteServerManager::enabledKey, enabled);
    if (enabled) {
        server_.start();
    } else {
        server_.stop();
    }
    showStatus();
}

void RemoteControlSettingsView::copyToken() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(server_.authToken());
}

// Redraws both places that carry the token, the field and the code, so neither goes on showing the
// old one.
void RemoteControlSettingsView::regenerateToken() {
    server_.storeAuthToken(RemoteAuthToken::make());
    showToken();
    showStatus();
}

void RemoteControlSettingsView::showToken() {
    token_->setText(server_.authToken());
    // setText() leaves the cursor at the end, which would scroll a long token's beginning out of
    // view.
    token_->setCursorPosition(0);
    const bool persistent = server_.isAuthTokenPersistent();
    memoryOnly_->setVisible(!persistent);
    keyring_->setVisible(!persistent); // after a refusal, why it was asked
    copy_->setEnabled(true);
    regenerate_->setEnabled(true);
}

// Picks one of three states from the preference and the server. Running needs both a running
// server and an address; a server that runs without an address yet, with the switch on, still
// counts as starting.
void RemoteControlSettingsView::showStatus() {
    {
        // Without the block, setChecked() would emit toggled when the value differs, and
        // setRemoteControlEnabled() would write the preference, start or stop the server and call
        // back into here. The scope ends the block right after.
        const QSignalBlocker quiet(enable_);
        enable_->setChecked(isRemoteControlEnabled());
    }
    const std::optional<QString>& url = server_.serverURL();
    if (server_.isRunning() && url) {
        status_ = StatusCard::running;
        url_->setText(*url);
        url_->setCursorPosition(0);
        // Only the address is described; the token in the code is not read out.
        qr_->setAccessibleDescription(*url);
        // Until the token is read (the keyring may be asking), a code without it would not join.
        const std::optional<QImage> code =
            server_.isAuthTokenLoaded() ? qrCodeImage(joinLink(*url, server_.authToken())) : std::nullopt;
        // A code that is not ready or cannot be made hides just its label; the address above it
        // stays usable.
        qr_->setVisible(code.has_value());
        if (code) {
            qr_->setPixmap(qrPixmap(*code, qrSide));
        }
    } else if (isRemoteControlEnabled()) {
        status_ = StatusCard::starting;
    } else {
        status_ = StatusCard::none;
    }
    // Both are set every time from the one state, so the two cards are never shown together.
    runningCard_->setVisible(status_ == StatusCard::running);
    startingCard_->setVisible(status_ == StatusCard::starting);
}
