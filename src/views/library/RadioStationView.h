#pragma once

#include "app/AppServices.h"
#include "models/Track.h"
#include "playback/RadioStation.h"
#include "ui/AsyncDelivery.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class TrackTableView;

// The page of one library radio station: its tile and name, how many library tracks it would play,
// "Start Radio" / "Stop Radio", and a table of a random preview or, while this station runs, the
// whole play queue. The count and the preview are read off the main thread.
class RadioStationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewLimit = 20;
    static constexpr int tileSize = 120;

    RadioStationView(const AppServices& services, const RadioStation& station, QWidget* parent = nullptr);
    ~RadioStationView() override;

    const RadioStation& station() const { return station_; }
    bool isRunning() const;
    std::int64_t trackCount() const { return trackCount_; }
    const QList<Track>& previewTracks() const { return previewTracks_; }
    const QList<Track>& queueSnapshot() const { return queueSnapshot_; }
    bool isLoading() const { return loading_; }

    void loadStationData();
    void refreshQueueSnapshot();
    void handleRadioStateChanged();
    // The action button: stops this station while it runs, else starts it.
    void toggleRadio();
    // A double click while this station runs: that entry of the queue plays, the queue stays.
    void playFromQueue(const Track& track);

    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void editTracks(const QList<Track>& tracks);
    void closeEditor();

    QLabel* countLabel() const { return count_; }
    QPushButton* actionButton() const { return action_; }
    TrackTableView* table() const { return table_; }

    static QString countText(std::int64_t count) {
        return QString::number(count) + QStringLiteral(" tracks available");
    }

Q_SIGNALS:
    void stationDataLoaded();
    void tracksToEditChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct StationData {
        std::int64_t count = 0;
        QList<Track> preview;
    };
    QWidget* buildHeader();
    void readCountAndPreview();
    void updateState();
    void showRows();

    AppServices services_;
    RadioStation station_;
    std::int64_t trackCount_ = 0;
    QList<Track> previewTracks_;
    QList<Track> queueSnapshot_;
    bool loading_ = false;
    bool showsQueue_ = false;
    std::optional<QList<Track>> tracksToEdit_;
    AsyncDelivery delivery_{this};

    QLabel* count_ = nullptr;
    QPushButton* action_ = nullptr;
    TrackTableView* table_ = nullptr;
};
