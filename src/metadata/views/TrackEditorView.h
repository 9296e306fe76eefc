#pragma once

#include "metadata/IdentifyResult.h"
#include "metadata/TrackEditorState.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class AudioFingerprintService;
class DatabaseManager;
class IdentifyCandidateList;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class Spinner;
class TagFieldRow;
class TrackTagSaver;

// The sheet that edits the tags of one or more tracks. One track shows all nine fields and can be
// identified by its sound; several tracks show the fields they share, mark the ones they differ in,
// number themselves from their file names and save only the fields the user changed.
class TrackEditorView : public QDialog {
    Q_OBJECT
public:
    TrackEditorView(const QList<Track>& tracks, DatabaseManager& db, AudioFingerprintService* identifier,
                    QWidget* parent = nullptr);

    // Opens the sheet window-modal over `parent`; it deletes itself once closed, after `onClosed`.
    static TrackEditorView* present(QWidget* parent, const QList<Track>& tracks, DatabaseManager& db,
                                    std::function<void()> onClosed = {});

    // A page's edit hook: opens the sheet over `page` when there are tracks to edit and a library.
    static void presentFor(QWidget* page, const std::optional<QList<Track>>& tracks, DatabaseManager* db,
                           std::function<void()> onClosed);

    const TrackEditorState& state() const { return state_; }
    TagFieldRow* row(TagField field) const { return rows_.value(field); }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The save under way, if any: it outlives the sheet and deletes itself once done.
    TrackTagSaver* saver() const;
    QToolButton* identifyButton() const { return identify_; }
    QToolButton* autoNumberButton() const { return autoNumber_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* identifyErrorLabel() const { return identifyError_; }
    QLabel* fileLabel() const { return file_; }
    QLabel* progressLabel() const { return progressText_; }
    IdentifyCandidateList* candidateList() const { return candidates_; }
    bool isSaving() const { return saving_; }

    void handleIdentifyResults(const std::optional<QList<IdentifyResult>>& results);

public slots:
    void saveChanges();
    void identifyTrack();
    void detectTrackNumbers();

private:
    QWidget* buildHeader();
    QWidget* buildForm();
    QWidget* buildTitleRow(QWidget* parent);
    QWidget* buildNumberRow(QWidget* parent);
    QWidget* buildFooter();
    void applyIdentifyResult(const IdentifyResult& result);
    void fieldEdited(TagField field, const QString& text);
    void refresh();
    // A note is drawn in the secondary colour, a warning in red.
    enum class StatusTone { warning, note };
    void setStatus(const std::optional<QString>& text, StatusTone tone = StatusTone::warning);
    void saveFinished(bool complete);

    TrackEditorState state_;
    DatabaseManager& db_;
    AudioFingerprintService* identifier_;
    QHash<TagField, TagFieldRow*> rows_;
    QLabel* title_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QToolButton* identify_ = nullptr;
    Spinner* identifying_ = nullptr;
    QToolButton* autoNumber_ = nullptr;
    QLabel* identifyError_ = nullptr;
    IdentifyCandidateList* candidates_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    bool saving_ = false;
    QPointer<TrackTagSaver> saver_;
};
