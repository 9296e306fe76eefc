/*
 * Builds the sheet around state_, which holds the field texts and decides what is dirty and
 * savable. Typing, detected track numbers and a chosen match all change state_ first and then call
 * refresh, which copies it back into the rows and the Save button. Identification answers through
 * a callback that is moved to the main queue before it touches any widget. Saving hands a snapshot
 * to a TrackTagSaver, whose signals drive the status and progress until saveFinished closes the
 * sheet or leaves it open.
 */
#include "metadata/views/TrackEditorView.h"

#include "metadata/AudioFingerprintService.h"
#include "metadata/TrackTagSaver.h"
#include "metadata/views/IdentifyCandidateList.h"
#include "metadata/views/TagFieldRow.h"
#include "shared/DispatchQueue.h"
#include "ui/Divider.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 16;

QLabel* captionLabel(const QString& text, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(Theme::TextStyle::caption));
    return label;
}

QToolButton* smallButton(const QString& text, const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    Symbols::apply(button, symbol, Theme::accent(button->palette()));
    return button;
}

} // namespace

// The order matters: buildHeader copies the window title, rows_ is filled by buildForm before the
// rows are connected, and refresh needs the Save button from buildFooter. The database is kept by
// reference and must outlive the sheet.
TrackEditorView::TrackEditorView(const QList<Track>& tracks, DatabaseManager& db,
                                 AudioFingerprintService* identifier, QWidget* parent)
    : QDialog(parent), state_(tracks), db_(db), identifier_(identifier) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(state_.severalTracks() ? QStringLiteral("Edit %1 Tracks").arg(tracks.size())
                                          : QStringLiteral("Edit Track Info"));
    setFixedSize(480, state_.severalTracks() ? 520 : 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(buildForm(), 1);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    layout->addWidget(buildFooter());
    for (TagFieldRow* row : std::as_const(rows_)) {
        connect(row, &TagFieldRow::edited, this, &TrackEditorView::fieldEdited);
    }
    refresh();
}

// The returned pointer is valid only until the sheet closes. The parent is the context of the
// onClosed connection: it must not be null when a callback is given, and the callback is dropped
// if the parent is destroyed first. finished is emitted for Save and Cancel alike.
TrackEditorView* TrackEditorView::present(QWidget* parent, const QList<Track>& tracks, DatabaseManager& db,
                                          std::function<void()> onClosed) {
    auto* sheet = new TrackEditorView(tracks, db, &AudioFingerprintService::shared(), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (onClosed) {
        connect(sheet, &QDialog::finished, parent, [onClosed = std::move(onClosed)] { onClosed(); });
    }
    sheet->open();
    return sheet;
}

void TrackEditorView::presentFor(QWidget* page, const std::optional<QList<Track>>& tracks,
                                 DatabaseManager* db, std::function<void()> onClosed) {
    if (tracks && !tracks->isEmpty() && db) {
        present(page, *tracks, *db, std::move(onClosed));
    }
}

QWidget* TrackEditorView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new QLabel(windowTitle(), header);
    title_->setFont(Theme::font(Theme::TextStyle::headline));
    column->addWidget(title_);
    if (state_.severalTracks()) {
        QLabel* note = captionLabel(QStringLiteral("Only modified fields will be saved"), header);
        Theme::useSecondaryText(note);
        column->addWidget(note);
    }
    row->addLayout(column);
    row->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), header);
    // In a dialog a push button is auto-default, so Enter could trigger Cancel while it has the
    // focus; Save is to be the default button.
    cancel_->setAutoDefault(false);
    cancel_->setCursor(Qt::PointingHandCursor);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel_);
    return header;
}

QWidget* TrackEditorView::buildForm() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    // Rows are created first and placed afterwards by lookup, which gives null for an absent
    // field. shownFields must therefore contain every field laid out below, and title as well when
    // there is a single track.
    for (TagField field : state_.shownFields()) {
        rows_.insert(field, new TagFieldRow(field, form));
    }
    if (!state_.severalTracks()) {
        column->addWidget(buildTitleRow(form));
    }
    identifyError_ = captionLabel({}, form);
    PaletteFollower::useTextColour(identifyError_, Theme::amber());
    identifyError_->hide();
    column->addWidget(identifyError_);
    candidates_ = new IdentifyCandidateList(form);
    candidates_->hide();
    connect(candidates_, &IdentifyCandidateList::chosen, this, &TrackEditorView::applyIdentifyResult);
    column->addWidget(candidates_);
    for (TagField field : {TagField::artist, TagField::albumArtist, TagField::album})
        column->addWidget(rows_.value(field));
    column->addWidget(buildNumberRow(form));
    for (TagField field : {TagField::genre, TagField::composer})
        column->addWidget(rows_.value(field));

    auto* fileColumn = new QVBoxLayout;
    fileColumn->setSpacing(4);
    QLabel* fileHeading = captionLabel(QStringLiteral("File"), form);
    Theme::useSecondaryText(fileHeading);
    fileColumn->addWidget(fileHeading);
    const QList<Track>& tracks = state_.tracks();
    // A single track shows its path, several show only their number, and an empty list shows
    // nothing, which keeps first() from being called on it.
    file_ =
        PlainText::label(state_.severalTracks() ? QStringLiteral("%1 files selected").arg(tracks.size())
                                                : (tracks.isEmpty() ? QString() : tracks.first().filePath),
                         form);
    file_->setFont(Theme::font(Theme::TextStyle::caption2));
    file_->setWordWrap(true);
    // Caps the wrapped path at two lines: a line spacing of 14 gives 30. The font has to be set
    // before this, because the metrics come from it.
    file_->setMaximumHeight(2 * file_->fontMetrics().lineSpacing() + 2);
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    PaletteFollower::useTextColour(file_, Theme::tertiary(palette()));
    fileColumn->addWidget(file_);
    column->addLayout(fileColumn);

    status_ = captionLabel({}, form);
    status_->setWordWrap(true);
    status_->hide();
    column->addWidget(status_);
    column->addStretch(1);
    // The form is handed over only once its layout is in place; a layout added after setWidget
    // could leave the form invisible.
    scroll->setWidget(form);
    return scroll;
}

// Called only for a single track, so identify_ and identifying_ stay null when several are edited.
// The button and the spinner share one place, and only one of them is shown at a time.
QWidget* TrackEditorView::buildTitleRow(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(rows_.value(TagField::title), 1);
    identify_ = smallButton(QStringLiteral("Identify"), QStringLiteral("waveform.and.magnifyingglass"),
                            QStringLiteral("Identify track using audio fingerprint"), box);
    connect(identify_, &QToolButton::clicked, this, &TrackEditorView::identifyTrack);
    identifying_ = new Spinner(Spinner::Size::small, box);
    identifying_->hide();
    // The casts give the braced list one element type; two different pointer types would not
    // compile here.
    for (QWidget* side : {static_cast<QWidget*>(identify_), static_cast<QWidget*>(identifying_)}) {
        side->setContentsMargins(0, 16, 0, 0);
        row->addWidget(side, 0, Qt::AlignBottom);
    }
    return box;
}

QWidget* TrackEditorView::buildNumberRow(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (TagField field : {TagField::trackNumber, TagField::discNumber, TagField::year}) {
        TagFieldRow* fieldRow = rows_.value(field);
        fieldRow->edit()->setMaximumWidth(80);
        row->addWidget(fieldRow);
    }
    // autoNumber_ stays null for a single track, so users of autoNumberButton must check it.
    if (state_.severalTracks()) {
        autoNumber_ = smallButton(QStringLiteral("Auto-number"), QStringLiteral("number"),
                                  QStringLiteral("Detect track numbers from filenames"), box);
        connect(autoNumber_, &QToolButton::clicked, this, &TrackEditorView::detectTrackNumbers);
        row->addWidget(autoNumber_, 0, Qt::AlignBottom);
    }
    row->addStretch(1);
    return box;
}

QWidget* TrackEditorView::buildFooter() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    progressRow_ = new QWidget(footer);
    auto* progressLayout = new QHBoxLayout(progressRow_);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progressRow_);
    progress_->setFixedWidth(120);
    // Thousandths let the integer bar follow a fraction: 0.25 becomes 250.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setAccessibleName(QStringLiteral("Save progress"));
    progressText_ = captionLabel({}, progressRow_);
    Theme::useSecondaryText(progressText_);
    progressLayout->addWidget(progress_);
    progressLayout->addWidget(progressText_);
    progressRow_->hide();
    row->addWidget(progressRow_);
    row->addStretch(1);
    save_ = new QPushButton(QStringLiteral("Save"), footer);
    save_->setDefault(true);
    save_->setCursor(Qt::PointingHandCursor);
    connect(save_, &QPushButton::clicked, this, &TrackEditorView::saveChanges);
    row->addWidget(save_);
    return footer;
}

void TrackEditorView::fieldEdited(TagField field, const QString& text) {
    state_.setText(field, text);
    refresh();
}

// Safe to call from an edit: display leaves an unchanged text alone and does not emit edited, so
// there is no loop. Call it after every change to state_ or saving_, or the rows and the Save
// button go stale.
void TrackEditorView::refresh() {
    for (TagFieldRow* row : std::as_const(rows_)) {
        row->display(state_.text(row->field()), state_.placeholder(row->field()));
        // With a single track the dot stays hidden even for a changed field.
        row->setDirtyShown(state_.severalTracks() && state_.isDirty(row->field()));
    }
    save_->setEnabled(!saving_ && state_.canSave());
}

// An unset text hides the label, while an empty but set one leaves a blank line visible. Callers
// that give no tone, such as the saver's status signal, get red.
void TrackEditorView::setStatus(const std::optional<QString>& text, StatusTone tone) {
    PaletteFollower::useTextColour(status_, tone == StatusTone::note
                                                ? Theme::secondary(palette())
                                                : Theme::system(Theme::SystemColor::red));
    PlainText::setLabelText(status_, text.value_or(QString()));
    status_->setVisible(text.has_value());
}

void TrackEditorView::detectTrackNumbers() {
    const TrackNumberDetector::Detection detection = state_.detectTrackNumbers();
    setStatus(detection.status, detection.complete ? StatusTone::note : StatusTone::warning);
    refresh();
}

void TrackEditorView::identifyTrack() {
    // Only one file can be identified at a time, and a sheet built without an identifier does
    // nothing.
    if (state_.tracks().size() != 1 || !identifier_) {
        return;
    }
    identifyError_->hide();
    candidates_->hide();
    // Checked before the button is swapped for the spinner, so the button stays available after
    // the reason is shown.
    if (const std::optional<QString> reason = identifier_->unavailableReason()) {
        PlainText::setLabelText(identifyError_, *reason);
        identifyError_->show();
        return;
    }
    identify_->hide();
    identifying_->show();
    // The sheet may be closed and deleted before the answer arrives, so the callback holds a
    // guarded pointer, not this. It is tested inside the main-queue block, directly before use,
    // since the sheet could also go between the callback and that block.
    QPointer<TrackEditorView> self(this);
    identifier_->identify(state_.tracks().first().filePath,
                          [self](std::optional<QList<IdentifyResult>> results) {
                              DispatchQueue::main().async([self, results = std::move(results)] {
                                  if (self)
                                      self->handleIdentifyResults(results);
                              });
                          });
}

void TrackEditorView::handleIdentifyResults(const std::optional<QList<IdentifyResult>>& results) {
    // This method is public and can run on a sheet for several tracks, where the spinner and the
    // button were not created.
    if (identifying_) {
        identifying_->hide();
        identify_->show();
    }
    // A failed lookup (unset) and one without matches (empty) get the same message.
    if (!results || results->isEmpty()) {
        PlainText::setLabelText(identifyError_,
                                QStringLiteral("Could not identify this track. Try searching manually."));
        identifyError_->show();
        return;
    }
    candidates_->setCandidates(*results);
    candidates_->show();
    // A lone match above 0.9 is applied without a click, which hides the list again. One match at
    // 0.95 is taken at once; one at exactly 0.9, or two matches of whatever confidence, wait for
    // the user.
    if (results->size() == 1 && results->first().confidence > 0.9) {
        applyIdentifyResult(results->first());
    }
}

// Changes the form only; nothing is written until the user saves. It serves both a click in the
// list and the automatic choice.
void TrackEditorView::applyIdentifyResult(const IdentifyResult& result) {
    state_.applyIdentifyResult(result);
    candidates_->hide();
    refresh();
}

// Defined here because converting the QPointer needs the complete TrackTagSaver type, which the
// header only declares. It gives null before the first save and after the saver is deleted.
TrackTagSaver* TrackEditorView::saver() const {
    return saver_;
}

void TrackEditorView::saveChanges() {
    // The slot can be called without the button, so the button's enabled state alone would not
    // stop a second save from starting beside a running one.
    if (saving_ || !state_.canSave()) {
        return;
    }
    // Set before refresh, which then disables Save for as long as the saver runs.
    saving_ = true;
    progress_->setValue(0);
    progressText_->setText(QStringLiteral("0/%1").arg(state_.tracks().size()));
    progressRow_->setVisible(state_.severalTracks());
    refresh();
    // The saver is not given the sheet as parent, so closing the sheet does not destroy it
    // halfway. The connections below have the sheet as receiver and end with it.
    auto* saver = new TrackTagSaver(db_, state_.snapshot());
    saver_ = saver;
    connect(saver, &TrackTagSaver::statusChanged, this, [this](const QString& text) { setStatus(text); });
    connect(saver, &TrackTagSaver::progressChanged, this, [this](double fraction) {
        // The fraction runs from 0 to 1: 0.5 with 12 tracks sets the bar to 500 and the text to
        // 6/12.
        progress_->setValue(static_cast<int>(fraction * 1000));
        const auto total = state_.tracks().size();
        progressText_->setText(
            QStringLiteral("%1/%2").arg(static_cast<qsizetype>(fraction * total)).arg(total));
    });
    connect(saver, &TrackTagSaver::finished, this, &TrackEditorView::saveFinished);
    // Started only after the connections are made, so that a signal sent during start is not lost.
    saver->start();
}

// saving_ is cleared before refresh so that Save can be enabled again. An incomplete save keeps
// the sheet open with its last status for another try; a complete one accepts the dialog, which
// emits finished.
void TrackEditorView::saveFinished(bool complete) {
    saving_ = false;
    progressRow_->hide();
    refresh();
    if (complete) {
        accept();
    }
}
