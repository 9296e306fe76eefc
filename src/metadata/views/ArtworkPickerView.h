#pragma once

#include "metadata/ArtworkOption.h"
#include "models/Album.h"

#include <QWidget>

#include <functional>
#include <memory>

class ArtworkManager;
class ArtworkOptionCell;
class ArtworkOptionListModel;
class ArtworkSearchService;
class DatabaseManager;
class MusicBrainzSpacer;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class Spinner;

// The content of the artwork picker: the album's present cover, the search over the album's folder
// and the web services, the grid of candidates, paste and drop of pictures, and Apply, which saves
// the chosen picture off the main thread and closes the picker when something was written.
class ArtworkPickerView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        DatabaseManager* database = nullptr;
        ArtworkManager* artwork = nullptr;
        MusicBrainzSpacer* spacer = nullptr; // the program's when unset
    };
    static inline const QString saveFailedText = QStringLiteral("The artwork could not be saved.");

    ArtworkPickerView(const Album& album, Dependencies deps, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~ArtworkPickerView() override;

    // The artist name, a space and the title, trimmed of spaces and tabs.
    static QString defaultQuery(const Album& album);

    void performSearch();
    void pasteFromClipboard();
    // "Choose File…": asks for a picture file and adds it as a paste or a drop does.
    void chooseImageFile();
    // Reads the picture off the main thread and puts it first, selected; a file that is no picture
    // is said so in the status line.
    void addImageFile(const QString& path);
    using ChooseImageFile = std::function<QString(QWidget* parent)>;
    void setChooseImageFile(ChooseImageFile choose) { chooseImageFile_ = std::move(choose); }
    static inline const QString chooseFileTitle = QStringLiteral("Choose File\u2026");
    static QString notAPictureText(const QString& fileName);
    void applySelection();
    void selectOption(const QUuid& id);

    // What tests look at.
    QString searchText() const;
    void setSearchText(const QString& text);
    const QList<ArtworkOption>& results() const;
    bool isSearching() const { return isSearching_; }
    bool isSaving() const { return isSaving_; }
    std::optional<ArtworkOption> selectedOption() const { return selected_; }
    // "searching", "empty", "networkError", "prompt" or "grid".
    QString resultsState() const;
    QListView* grid() const { return grid_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* chooseFileButton() const { return chooseFile_; }
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeSearchRow();
    QWidget* makeResults();
    QWidget* makeFooter();
    void showPage(int page);
    void fillPage(int page);
    void updateEmptyPage();
    void prepare();
    void handleSearchResults(const QList<ArtworkOption>& options, bool failed);
    void mergeSearchResults(const QList<ArtworkOption>& first, bool firstFailed, const QList<ArtworkOption>& second,
                            bool secondFailed);
    void insertUserImage(const QImage& image, const QString& label, const std::optional<QUrl>& file);
    void finishApply(bool gotImage, bool wroteAnything, const QStringList& failedFiles);
    void updateResultsArea();
    void updateFooter();
    void layoutGrid();
    void setCurrentArtwork(const QImage& image);

    Album album_;
    Dependencies deps_;
    std::function<void()> onDismiss_;
    std::unique_ptr<ArtworkSearchService> searchService_;
    std::unique_ptr<ArtworkSearchService> secondaryService_;
    ArtworkOptionListModel* model_;
    ArtworkOptionCell* cell_;
    std::optional<ArtworkOption> selected_;
    bool prepared_ = false;
    bool isSearching_ = false;
    bool isSaving_ = false;
    bool networkError_ = false;
    bool isDragTargeted_ = false;

    QLabel* cover_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QStackedWidget* results_ = nullptr;
    QLabel* emptySymbol_ = nullptr;
    QLabel* emptyHeadline_ = nullptr;
    QLabel* emptyCaption_ = nullptr;
    QListView* grid_ = nullptr;
    QWidget* selectedRow_ = nullptr;
    QLabel* selectedSource_ = nullptr;
    QLabel* selectedDimensions_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* chooseFile_ = nullptr;
    ChooseImageFile chooseImageFile_;
    Spinner* applySpinner_ = nullptr;
};
