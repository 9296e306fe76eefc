/*
 * Builds the verification dialog as a fixed header over a stack of four pages, and keeps it in
 * step with a LibraryVerifier that holds all the state. The verifier's change signals lead to
 * refresh(), which rewrites the labels and picks the page through shownBlock(). User actions go
 * the other way, as calls to the verifier; the removal code updates no widget itself and relies on
 * those signals. Removing everything runs in two stages, first the ordinary findings, then a
 * separate question for those on unavailable folders, and failed removals end in reportFailure().
 */
#include "library/views/LibraryVerifierView.h"

#include "library/LibraryVerifier.h"
#include "library/views/VerificationResultDelegate.h"
#include "library/views/VerificationResultsModel.h"
#include "shared/Formatting.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPadding = 16;

QLabel* textLabel(const QString& text, Theme::TextStyle style, const QColor& color, QWidget* parent,
                  QFont::Weight weight = QFont::Normal) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(style, weight));
    PaletteFollower::useTextColour(label, color);
    return label;
}

QLabel* symbolLabel(const QString& symbol, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    Symbols::apply(label, symbol, 48, color);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The cast makes the argument match %lld on platforms where qsizetype is narrower than long long.
QString count(const char* format, qsizetype n) {
    return cfmt(format, static_cast<long long>(n));
}

} // namespace

LibraryVerifierView::LibraryVerifierView(LibraryVerifier* verifier, QWidget* parent)
    : QDialog(parent), verifier_(verifier) {
    // The dialog becomes the verifier's parent, so Qt deletes the verifier together with it; a
    // caller must not delete it or share it with another sheet.
    verifier_->setParent(this);
    setWindowTitle(QStringLiteral("Verify Library"));
    setFixedSize(550, 400);
    // Must exist before buildResultsBlock() gives it to the list. It also connects to
    // resultsChanged before the dialog does, so the rows have handled a change by the time
    // refresh() runs.
    model_ = new VerificationResultsModel(*verifier_, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Theme::useTertiaryText(divider);
    layout->addWidget(divider);
    // The pages are added in the order of the Block enumerators, because refresh() casts the
    // enumerator to a stack index. A new or moved page needs the same change in the enum, or the
    // wrong page appears.
    blocks_ = new QStackedWidget(this);
    blocks_->addWidget(buildProgressBlock());
    blocks_->addWidget(buildHealthyBlock());
    blocks_->addWidget(buildResultsBlock());
    blocks_->addWidget(buildStartBlock());
    layout->addWidget(blocks_, 1);

    connect(verifier_, &LibraryVerifier::isVerifyingChanged, this, &LibraryVerifierView::refresh);
    connect(verifier_, &LibraryVerifier::progressChanged, this, &LibraryVerifierView::refresh);
    connect(verifier_, &LibraryVerifier::resultsChanged, this, &LibraryVerifierView::refresh);
    connect(verifier_, &LibraryVerifier::totalCheckedChanged, this, &LibraryVerifierView::refresh);
    // Sets the first page from the verifier's state; without it the stack would open on index 0,
    // the progress page, with empty labels.
    refresh();
}

LibraryVerifierView* LibraryVerifierView::present(QWidget* parent) {
    auto* view = new LibraryVerifierView(new LibraryVerifier(), parent);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(Qt::WindowModal);
    view->open();
    return view;
}

QWidget* LibraryVerifierView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->addWidget(textLabel(QStringLiteral("Verify Library"), Theme::TextStyle::headline,
                             palette().color(QPalette::WindowText), header));
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), header);
    // Push buttons in a QDialog are auto-default, so without this Enter could press Close instead
    // of the default button.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget* LibraryVerifierView::buildProgressBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    column->addStretch(1);
    progressBar_ = new QProgressBar(block);
    // A thousand steps let the bar move in tenths of a percent; refresh() scales the verifier's 0
    // to 1 fraction to the same number, so the two must change together.
    progressBar_->setRange(0, 1000);
    progressBar_->setTextVisible(false);
    column->addWidget(progressBar_);
    checkingLabel_ = textLabel({}, Theme::TextStyle::caption, Theme::secondary(palette()), block);
    foundSoFarLabel_ = textLabel({}, Theme::TextStyle::caption, Theme::amber(), block);
    for (QLabel* label : {checkingLabel_, foundSoFarLabel_}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    return block;
}

QWidget* LibraryVerifierView::buildHealthyBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"),
                                  Theme::system(Theme::SystemColor::green), block));
    QLabel* healthy = textLabel(QStringLiteral("Library is healthy!"), Theme::TextStyle::title3,
                                palette().color(QPalette::WindowText), block, QFont::Medium);
    healthyCountLabel_ = textLabel({}, Theme::TextStyle::caption, Theme::secondary(palette()), block);
    for (QLabel* label : {healthy, healthyCountLabel_}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    return block;
}

QWidget* LibraryVerifierView::buildResultsBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto* summary = new QHBoxLayout;
    summary->setContentsMargins(kPadding, 0, kPadding, 0);
    issuesLabel_ = textLabel({}, Theme::TextStyle::subheadline, Theme::amber(), block, QFont::Medium);
    summary->addWidget(issuesLabel_);
    summary->addStretch(1);
    auto* removeAll = new QPushButton(QStringLiteral("Remove All Damaged"), block);
    // Keeps Enter from starting the removal of everything.
    removeAll->setAutoDefault(false);
    QPalette red = removeAll->palette();
    red.setColor(QPalette::ButtonText, Theme::system(Theme::SystemColor::red));
    removeAll->setPalette(red);
    connect(removeAll, &QPushButton::clicked, this, &LibraryVerifierView::askToRemoveAll);
    summary->addWidget(removeAll);
    column->addLayout(summary);

    list_ = new QListView(block);
    list_->setModel(model_);
    // Holds because the delegate gives each row the same fixed height; rows of differing heights
    // would be laid out wrongly.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    // The delegate only reports a track id, and the removal itself stays in removeOne(). The list
    // is the delegate's parent, since setItemDelegate() takes no ownership.
    list_->setItemDelegate(
        new VerificationResultDelegate([this](std::int64_t trackId) { removeOne(trackId); }, list_));
    column->addWidget(list_, 1);
    return block;
}

QWidget* LibraryVerifierView::buildStartBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(symbolLabel(QStringLiteral("checkmark.shield"), Theme::secondary(palette()), block));
    QLabel* hint = textLabel(QStringLiteral("Check your library for missing, corrupt, or damaged files"),
                             Theme::TextStyle::subheadline, Theme::secondary(palette()), block);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* start = new QPushButton(QStringLiteral("Start Verification"), block);
    start->setDefault(true);
    connect(start, &QPushButton::clicked, this, &LibraryVerifierView::startVerification);
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return block;
}

// The order of the tests matters. A running check wins even when it has already found something,
// so the results page waits for the end. No results count as healthy only if at least one track
// was checked: with totalChecked at 0 the start page is shown, while 200 checked and none damaged
// gives the healthy page. Removing the last finding therefore also leads to the healthy page, as
// long as totalChecked stays at 1 or more.
LibraryVerifierView::Block LibraryVerifierView::shownBlock() const {
    if (verifier_->isVerifying()) {
        return Block::progress;
    }
    if (verifier_->results().isEmpty() && verifier_->totalChecked() >= 1) {
        return Block::healthy;
    }
    if (!verifier_->results().isEmpty()) {
        return Block::results;
    }
    return Block::start;
}

// Updates the labels of all pages, not just the visible one, so a page never appears with old
// numbers. It runs on any of the four verifier signals and may run several times for one change,
// which is harmless because it only copies state.
void LibraryVerifierView::refresh() {
    const qsizetype found = verifier_->results().size();
    // A progress of 0.25 becomes 250 on the bar; the clamp keeps a value outside 0 to 1 within the
    // bar's range, since QProgressBar ignores values beyond it.
    progressBar_->setValue(static_cast<int>(std::clamp(verifier_->progress(), 0.0, 1.0) * 1000));
    checkingLabel_->setText(count("Checking %lld tracks...", verifier_->totalChecked()));
    foundSoFarLabel_->setText(count("%lld issues found so far", found));
    foundSoFarLabel_->setVisible(found > 0);
    healthyCountLabel_->setText(count("All %lld tracks verified successfully", verifier_->totalChecked()));
    issuesLabel_->setText(count("%lld issues found", found));
    blocks_->setCurrentIndex(static_cast<int>(shownBlock()));
}

void LibraryVerifierView::startVerification() {
    verifier_->verify();
}

// The findings the first question may cover: with 12 results, 5 of them on unavailable folders, it
// offers 7 and leaves the 5 to the second question.
qsizetype LibraryVerifierView::removableCount() const {
    return verifier_->results().size() - verifier_->unavailableFolderResultCount();
}

// Builds the box without showing it; the caller opens it and decides its lifetime, with the dialog
// as parent until then. The counts are fixed at this moment.
QMessageBox* LibraryVerifierView::makeRemoveAllConfirmation() {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove All Damaged Tracks?"),
                                QStringLiteral("Remove All Damaged Tracks?"), QMessageBox::NoButton, this);
    box->setInformativeText(count(
        "This will remove %lld damaged tracks from your library. This cannot be undone.", removableCount()));
    PlainText::prepare(*box);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove =
        box->addButton(count("Remove %lld Tracks", removableCount()), QMessageBox::DestructiveRole);
    // Both Enter and Escape lead to Cancel, and only the Remove button is connected to anything,
    // so closing the box in another way removes nothing.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(remove, &QPushButton::clicked, this, &LibraryVerifierView::removeAll);
    return box;
}

QMessageBox* LibraryVerifierView::makeUnavailableFoldersQuestion() {
    const qsizetype n = verifier_->unavailableFolderResultCount();
    const QString question = count("Remove %lld tracks on folders that are not available right now?", n);
    auto* box = new QMessageBox(QMessageBox::Question, question, question, QMessageBox::NoButton, this);
    box->setInformativeText(QStringLiteral("Their folders may only be disconnected; the files can come back "
                                           "when the disk is mounted again."));
    PlainText::prepare(*box);
    QPushButton* keep = box->addButton(QStringLiteral("Keep"), QMessageBox::RejectRole);
    QPushButton* remove = box->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(remove, &QPushButton::clicked, this, [this] {
        // True is passed only here, after the question about unavailable folders was answered with
        // Remove; removeAll() passes false.
        if (Status removed = verifier_->removeAllDamaged(true); !removed) {
            reportFailure(removed.errorMessage());
        }
    });
    return box;
}

void LibraryVerifierView::askToRemoveAll() {
    // With nothing ordinary to remove, the first question would offer 0 tracks, so the second one
    // is asked at once.
    if (removableCount() == 0) {
        askAboutUnavailableFolders();
        return;
    }
    QMessageBox* box = makeRemoveAllConfirmation();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    // Emitted after open(), so a receiver gets a box that is already up. The box deletes itself on
    // closing, so the pointer must not be kept beyond that.
    emit questionShown(box);
}

// A failure ends the sequence here, and the second question is not asked.
void LibraryVerifierView::removeAll() {
    if (Status removed = verifier_->removeAllDamaged(false); !removed) {
        reportFailure(removed.errorMessage());
        return;
    }
    // After the first box has gone, so the second question stands alone.
    QMetaObject::invokeMethod(this, &LibraryVerifierView::askAboutUnavailableFolders, Qt::QueuedConnection);
}

// Reads the count afresh, because after removeAll() this runs from the event loop; at zero no box
// appears.
void LibraryVerifierView::askAboutUnavailableFolders() {
    if (verifier_->unavailableFolderResultCount() == 0) {
        return;
    }
    QMessageBox* box = makeUnavailableFoldersQuestion();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit questionShown(box);
}

// Reached from the trash button of a row, and removes that track without a confirmation.
void LibraryVerifierView::removeOne(std::int64_t trackId) {
    if (Status removed = verifier_->removeTrack(trackId); !removed) {
        reportFailure(removed.errorMessage());
    }
}

// Also goes out through questionShown, so a receiver of that signal must expect this plain message
// with its single OK button as well as the two questions.
void LibraryVerifierView::reportFailure(const QString& reason) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Could not remove the tracks."), reason,
                                QMessageBox::Ok, this);
    PlainText::prepare(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit questionShown(box);
}
