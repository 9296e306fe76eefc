#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class MediaScannerManager;
class QLabel;
class QMimeData;
class QTimeLine;

// Shown instead of the library while it has no folders: what to do, the formats, and one button
// that adds music folders. Folders dropped on it are added as well. Whoever shows it decides when
// it goes away.
class EmptyMusicLibraryView : public QWidget {
    Q_OBJECT
public:
    enum class EmptyStateContext { mainWindow, settings };
    using ScannerAccess = std::function<MediaScannerManager&()>;

    static inline const QString title = QStringLiteral("No Music Added Yet");
    static inline const QString buttonTitle = QStringLiteral("Add Music Folder");
    // Breaths of the symbol each time the view comes into sight; then it rests at full opacity.
    static constexpr int breathsBeforeRest = 3;

    EmptyMusicLibraryView(EmptyStateContext context, ScannerAccess scanner, QWidget* parent = nullptr);

    EmptyStateContext context() const { return context_; }
    // The local folders among the dropped items; files and remote items are not music folders.
    static QStringList droppedFolders(const QMimeData* mime);
    void showAddFolderPanel();
    // The symbol's pulse runs while the view can be seen (shown, in a window that is not minimised)
    // for a few breaths after it came into sight.
    bool isPulsing() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildIcon(int symbolSize);
    QWidget* buildTexts();
    void updatePulse();
    void showPulseFrame(qreal phase);

    EmptyStateContext context_;
    ScannerAccess scanner_;
    QTimeLine* pulse_ = nullptr;
    QLabel* symbol_ = nullptr;
    QPixmap symbolPixmap_;
    QList<QPixmap> pulseFrames_; // the symbol at each frame's opacity, made when the second is due
    int shownFrame_ = 0;
    bool seen_ = false;
    QPointer<QWidget> watchedWindow_;
};
