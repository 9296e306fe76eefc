#pragma once

#include <QDialog>

class LibraryVerifier;
class QLabel;
class QListView;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class VerificationResultsModel;

// The "Verify Library" sheet: starts a verification of every library file on request, shows its
// progress, then the damaged tracks with their reasons, and removes them one by one or all at once
// after a confirmation. Missing files on folders that are not available right now (an unmounted
// disk) are removed only after a question of their own. Each opening owns a new verifier; closing
// the sheet during a verification lets the check end without publishing anything.
class LibraryVerifierView : public QDialog {
    Q_OBJECT
public:
    enum class Block { progress, healthy, results, start };

    // Takes ownership of `verifier`.
    explicit LibraryVerifierView(LibraryVerifier* verifier, QWidget* parent = nullptr);

    // Opens the sheet window-modal over `parent` and deletes it when closed.
    static LibraryVerifierView* present(QWidget* parent);

    Block shownBlock() const;
    LibraryVerifier& verifier() const { return *verifier_; }
    QListView* resultsList() const { return list_; }

    // The two questions of "Remove All Damaged", built here so tests can answer them.
    QMessageBox* makeRemoveAllConfirmation();
    QMessageBox* makeUnavailableFoldersQuestion();

public slots:
    void startVerification();
    void askToRemoveAll();

signals:
    // A question was put up (tests answer it).
    void questionShown(QMessageBox* box);

private:
    QWidget* buildHeader();
    QWidget* buildProgressBlock();
    QWidget* buildHealthyBlock();
    QWidget* buildResultsBlock();
    QWidget* buildStartBlock();
    void refresh();
    void removeOne(std::int64_t trackId);
    void removeAll();
    void askAboutUnavailableFolders();
    void reportFailure(const QString& reason);
    qsizetype removableCount() const;

    LibraryVerifier* verifier_;
    VerificationResultsModel* model_ = nullptr;
    QStackedWidget* blocks_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* checkingLabel_ = nullptr;
    QLabel* foundSoFarLabel_ = nullptr;
    QLabel* healthyCountLabel_ = nullptr;
    QLabel* issuesLabel_ = nullptr;
    QListView* list_ = nullptr;
};
