/*
 * Builds a header and a stack of four body pages, then switches between them as the loading state
 * and the lyrics change. show() picks the header's controls and the body separately, while the
 * current time goes straight to the synced lyrics view. The stack takes its size from the visible
 * page, so a short message does not reserve the height of long lyrics.
 */
#include "views/player/NowPlayingLyricsSection.h"

#include "ui/PlainText.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/player/SyncedLyricsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QLabel* secondaryLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(style));
    Theme::useSecondaryText(label);
    return label;
}

// A stacked page as tall as its own content, not as the tallest page.
class FittingStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    // QStackedWidget would report the largest size among its pages. These overrides ask the
    // current page alone and cope with an empty stack.
    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override {
        return currentWidget() ? currentWidget()->minimumSizeHint() : QSize();
    }
    // The failure message wraps, so its height depends on the width; without passing this on, the
    // layout could give it too little room.
    bool hasHeightForWidth() const override { return currentWidget() && currentWidget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        return currentWidget() ? currentWidget()->heightForWidth(width) : 0;
    }
};

} // namespace

NowPlayingLyricsSection::NowPlayingLyricsSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lyricsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    // The stack has to exist before the lyrics view and the "Lyrics not loaded" label, which take
    // it as their parent.
    bodies_ = new FittingStack(this);
    loading_ = buildLoadingBody();
    lyrics_ = new SyncedLyricsView(bodies_);
    failedBody_ = buildFailedBody();
    notLoaded_ = secondaryLabel(QStringLiteral("Lyrics not loaded"), Theme::TextStyle::caption, bodies_);
    notLoaded_->setAlignment(Qt::AlignCenter);
    notLoaded_->setContentsMargins(16, 16, 16, 16);
    for (QWidget* page : {loading_, static_cast<QWidget*>(lyrics_), failedBody_, static_cast<QWidget*>(notLoaded_)}) {
        // Each page starts with its height ignored; the handler below gives the current one its
        // say.
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        bodies_->addWidget(page);
    }
    // Connected before the first setCurrentWidget, so that switch also sets the policies. The
    // first page added became current by itself, so moving to the last page is a real change and
    // does emit the signal.
    connect(bodies_, &QStackedWidget::currentChanged, this, [this](int index) {
        for (int i = 0; i < bodies_->count(); ++i) {
            bodies_->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                              i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        }
        // The size hint now comes from another page, and the outer layout has to be told to ask
        // again.
        bodies_->updateGeometry();
    });
    bodies_->setCurrentWidget(notLoaded_);
    column->addWidget(bodies_);
}

QWidget* NowPlayingLyricsSection::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(header);
    Symbols::apply(icon, QStringLiteral("text.quote"), Theme::pixelSize(Theme::TextStyle::headline),
                   palette().color(QPalette::WindowText));
    QLabel* title = PlainText::label(QStringLiteral("Lyrics"), header);
    title->setFont(Theme::font(Theme::TextStyle::headline));
    row->addWidget(icon);
    row->addWidget(title);
    row->addStretch(1);
    headerSpinner_ = new Spinner(Spinner::Size::small, header);
    headerSpinner_->hide();
    retry_ = new QPushButton(QStringLiteral("Retry"), header);
    retry_->setObjectName(QStringLiteral("retryLyrics"));
    retry_->setFont(Theme::font(Theme::TextStyle::callout));
    retry_->hide();
    connect(retry_, &QPushButton::clicked, this, &NowPlayingLyricsSection::retryClicked);
    row->addWidget(headerSpinner_);
    row->addWidget(retry_);
    return header;
}

QWidget* NowPlayingLyricsSection::buildLoadingBody() {
    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(16, 16, 16, 16);
    row->addStretch(1);
    row->addWidget(new Spinner(Spinner::Size::small, body));
    row->addWidget(secondaryLabel(QStringLiteral("Loading lyrics..."), Theme::TextStyle::caption, body));
    row->addStretch(1);
    return body;
}

QWidget* NowPlayingLyricsSection::buildFailedBody() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* icon = new QLabel(body);
    Symbols::apply(icon, QStringLiteral("exclamationmark.triangle"), Theme::pixelSize(Theme::TextStyle::title2),
                   Theme::secondary(palette()));
    icon->setAlignment(Qt::AlignCenter);
    // Starts empty; show() fills in the message when a load fails.
    failure_ = secondaryLabel(QString(), Theme::TextStyle::caption, body);
    failure_->setObjectName(QStringLiteral("lyricsFailure"));
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setWordWrap(true);
    column->addWidget(icon);
    column->addWidget(failure_);
    return body;
}

// This overload hides QWidget::show() for callers that hold this type.
void NowPlayingLyricsSection::show(const LoadingState& state, const std::optional<QString>& lyrics, bool playing) {
    headerSpinner_->setVisible(state.kind == LoadingState::Kind::loading);
    // Depends on the state alone, so after a failure with lyrics still at hand, Retry appears
    // above the lyrics.
    retry_->setVisible(state.kind == LoadingState::Kind::failed);
    lyrics_->setPlaying(playing);
    // The order decides: loading hides lyrics that are already there, and existing lyrics win over
    // a failure. An empty but present string still counts as lyrics.
    if (state.kind == LoadingState::Kind::loading) {
        body_ = Body::loading;
        bodies_->setCurrentWidget(loading_);
    } else if (lyrics) {
        body_ = Body::lyrics;
        lyrics_->setLyrics(*lyrics);
        bodies_->setCurrentWidget(lyrics_);
    } else if (state.kind == LoadingState::Kind::failed) {
        body_ = Body::failed;
        PlainText::setLabelText(failure_, state.message);
        bodies_->setCurrentWidget(failedBody_);
    } else {
        body_ = Body::notLoaded;
        bodies_->setCurrentWidget(notLoaded_);
    }
}

void NowPlayingLyricsSection::setCurrentTime(double seconds) {
    // Passed on whichever page is showing, so the lyrics view already has the position when its
    // page appears.
    lyrics_->setCurrentTime(seconds);
}
