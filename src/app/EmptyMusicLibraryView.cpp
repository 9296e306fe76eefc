#include "app/EmptyMusicLibraryView.h"

#include "library/MediaScannerManager.h"
#include "library/views/AddFolderPanel.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTimeLine>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

using Context = EmptyMusicLibraryView::EmptyStateContext;
using TextStyle = Theme::TextStyle;

constexpr int kPulseMilliseconds = 2000;
constexpr int kPulseFrameMilliseconds = 125;
constexpr int kPulseFrames = kPulseMilliseconds / kPulseFrameMilliseconds;

// One breath from full opacity to 0.45 and back along a sine, frame by frame.
QList<QPixmap> fadedFrames(const QPixmap& symbol) {
    constexpr double middle = (1.0 + 0.45) / 2;
    QList<QPixmap> frames{symbol};
    for (int i = 1; i < kPulseFrames; ++i) {
        QPixmap frame(symbol.size());
        frame.setDevicePixelRatio(symbol.devicePixelRatio());
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        painter.setOpacity(middle + (1.0 - middle) * std::cos(2 * std::numbers::pi * i / kPulseFrames));
        painter.drawPixmap(0, 0, symbol);
        frames << frame;
    }
    return frames;
}

QLabel* secondaryText(const QString& text, TextStyle style, double opacity, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(style));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    PaletteFollower::follow(label, QPalette::WindowText, [opacity](const QPalette& p) {
        return Theme::withOpacity(Theme::secondary(p), opacity);
    });
    return label;
}

} // namespace

EmptyMusicLibraryView::EmptyMusicLibraryView(EmptyStateContext context, ScannerAccess scanner,
                                             QWidget* parent)
    : QWidget(parent), context_(context), scanner_(std::move(scanner)) {
    setAcceptDrops(true);
    const bool main = context == Context::mainWindow;
    auto* root = new QVBoxLayout(this);
    root->setSpacing(main ? 24 : 20);
    root->addStretch(1);
    root->addWidget(buildIcon(main ? 80 : 60), 0, Qt::AlignHCenter);
    root->addWidget(buildTexts());

    auto* button = new QPushButton(buttonTitle, this);
    button->setObjectName(QStringLiteral("addMusicFolder"));
    Symbols::apply(button, QStringLiteral("plus.circle.fill"), palette().color(QPalette::HighlightedText));
    button->setIconSize(QSize(18, 18));
    button->setMinimumHeight(32);
    button->setDefault(true);
    PaletteFollower::follow(button, QPalette::Button, [](const QPalette& p) { return Theme::accent(p); });
    PaletteFollower::follow(button, QPalette::ButtonText,
                            [](const QPalette& p) { return p.color(QPalette::HighlightedText); });
    connect(button, &QPushButton::clicked, this, &EmptyMusicLibraryView::showAddFolderPanel);
    root->addWidget(button, 0, Qt::AlignHCenter);
    root->addStretch(1);
}

QWidget* EmptyMusicLibraryView::buildIcon(int symbolSize) {
    const int diameter = symbolSize * 9 / 5;
    auto* circle = new QLabel(this);
    circle->setObjectName(QStringLiteral("iconCircle"));
    circle->setFixedSize(diameter, diameter);
    PaletteFollower::useStyleSheet(circle, [diameter](const QPalette& p) {
        return QStringLiteral("QLabel#iconCircle { background: %1; border-radius: %2px; }")
            .arg(Theme::withOpacity(Theme::accent(p), 0.1).name(QColor::HexArgb))
            .arg(diameter / 2);
    });
    auto* symbol = new QLabel(circle);
    symbol->setObjectName(QStringLiteral("symbol"));
    Symbols::apply(symbol, QStringLiteral("folder.badge.plus"), symbolSize, Theme::accent(palette()));
    symbol->setGeometry((diameter - symbolSize) / 2, (diameter - symbolSize) / 2, symbolSize, symbolSize);

    // The symbol's pulse, at half the usual speed: one slow breath every two seconds. A slow fade
    // needs few frames: eight a second look smooth and cost far less than the animation framework's
    // sixty, on a screen that otherwise idles. The frames are made once and shown as the label's
    // picture, so a frame repaints the symbol alone (an opacity effect repainted the page behind it,
    // waking the painter's thread pool every frame). Even so each frame wakes the painter's threads
    // and the X connection several times, so after a few breaths the symbol rests at full opacity
    // until the view is seen again: a screen left alone idles like the library does.
    symbol_ = symbol;
    symbolPixmap_ = symbol->pixmap();
    pulse_ = new QTimeLine(kPulseMilliseconds, this);
    pulse_->setObjectName(QStringLiteral("pulse"));
    pulse_->setUpdateInterval(kPulseFrameMilliseconds);
    pulse_->setEasingCurve(QEasingCurve::Linear);
    pulse_->setLoopCount(breathsBeforeRest);
    connect(pulse_, &QTimeLine::valueChanged, this, &EmptyMusicLibraryView::showPulseFrame);
    connect(pulse_, &QTimeLine::finished, this, [this] { showPulseFrame(0); });
    return circle;
}

QWidget* EmptyMusicLibraryView::buildTexts() {
    auto* group = new QWidget(this);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(12);
    QLabel* heading = PlainText::label(title, group);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(Theme::font(context_ == Context::mainWindow ? TextStyle::largeTitle : TextStyle::title2,
                                 QFont::DemiBold));
    heading->setAlignment(Qt::AlignHCenter);
    layout->addWidget(heading);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    lines->addWidget(secondaryText(QStringLiteral("Add folders containing your music to get started"),
                                   TextStyle::title3, 1.0, group));
    lines->addWidget(secondaryText(QStringLiteral("You can also drag and drop folders into the window"),
                                   TextStyle::subheadline, 0.7, group));
    lines->addSpacing(4);
    lines->addWidget(
        secondaryText(QStringLiteral("Supported formats: FLAC, ALAC, WAV, AIFF, MP3, AAC, OGG, WMA, DSD"),
                      TextStyle::caption, 0.5, group));
    layout->addLayout(lines);
    return group;
}

void EmptyMusicLibraryView::showAddFolderPanel() {
    // Each confirmed panel adds its folders and starts one scan; a second press opens a second panel.
    AddFolderPanel::openPanel(
        [scanner = scanner_](const QStringList& folders) { scanner().addSelectedFolders(folders); },
        window());
}

QStringList EmptyMusicLibraryView::droppedFolders(const QMimeData* mime) {
    QStringList folders;
    if (!mime || !mime->hasUrls()) {
        return folders;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            folders << QFileInfo(url.toLocalFile()).absoluteFilePath();
        }
    }
    return folders;
}

void EmptyMusicLibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Minimising hides no widget: the window's own state says when nobody can see the pulse.
    if (QWidget* top = window(); top != watchedWindow_) {
        if (watchedWindow_) {
            watchedWindow_->removeEventFilter(this);
        }
        watchedWindow_ = top;
        top->installEventFilter(this);
    }
    updatePulse();
}

void EmptyMusicLibraryView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updatePulse();
}

bool EmptyMusicLibraryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange) {
        updatePulse();
    }
    return QWidget::eventFilter(watched, event);
}

void EmptyMusicLibraryView::showPulseFrame(qreal phase) {
    const int frame = static_cast<int>(std::lround(phase * kPulseFrames)) % kPulseFrames;
    if (frame != shownFrame_) {
        if (pulseFrames_.isEmpty()) {
            pulseFrames_ = fadedFrames(symbolPixmap_); // nobody sees the breath before its second frame
        }
        shownFrame_ = frame;
        symbol_->setPixmap(pulseFrames_[frame]);
    }
}

bool EmptyMusicLibraryView::isPulsing() const {
    return pulse_->state() == QTimeLine::Running;
}

void EmptyMusicLibraryView::updatePulse() {
    const bool seen = isVisible() && !window()->isMinimized();
    if (seen == seen_) {
        return;
    }
    seen_ = seen;
    // Each time it comes into sight the symbol breathes afresh; out of sight nothing moves.
    if (seen) {
        pulse_->start();
    } else {
        pulse_->stop();
    }
}

void EmptyMusicLibraryView::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedFolders(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void EmptyMusicLibraryView::dragMoveEvent(QDragMoveEvent* event) {
    if (droppedFolders(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void EmptyMusicLibraryView::dropEvent(QDropEvent* event) {
    const QStringList folders = droppedFolders(event->mimeData());
    if (folders.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    scanner_().addSelectedFolders(folders); // one scan for all of them
}
