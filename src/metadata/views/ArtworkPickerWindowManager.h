#pragma once

#include "metadata/views/ArtworkPickerView.h"
#include "models/Album.h"

#include <QObject>
#include <QPointer>

// Owns the one artwork-picker panel: opening another closes the one before, also for the same album.
// The panel is not modal; it sits centred on the main window, which is its parent.
class ArtworkPickerWindowManager : public QObject {
    Q_OBJECT
public:
    static ArtworkPickerWindowManager& shared();
    explicit ArtworkPickerWindowManager(ArtworkPickerView::Dependencies deps, QObject* parent = nullptr);

    // `mainWindow` unset: the active main window.
    void showPicker(const Album& album, QWidget* mainWindow = nullptr);
    void closePicker();
    QWidget* window() const { return window_; }
    ArtworkPickerView* view() const { return view_; }

    static QString title(const Album& album) { return QStringLiteral("Choose Artwork \u2014 ") + album.title; }

private:
    ArtworkPickerView::Dependencies deps_;
    QPointer<QWidget> window_;
    QPointer<ArtworkPickerView> view_;
};
