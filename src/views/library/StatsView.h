#pragma once

#include "app/AppServices.h"
#include "models/AlbumStats.h"
#include "models/ArtistStats.h"
#include "models/DailyPlayCount.h"
#include "models/GenreStats.h"
#include "ui/AsyncDelivery.h"
#include "views/library/StatsPeriod.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class ActivityHeatmapGrid;
class GenreDonutChart;
class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SegmentedControl;

// The "Listening Statistics" page: for the chosen period, three totals, the daily activity heatmap,
// the top artists, the top genres as a ring and a list, and the top albums. The seven reads run in
// one task off the main thread; only the newest load's answer is shown, and it alone lifts the veil.
class StatsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pickerWidth = 350;
    static constexpr int topLimit = 10;

    struct Stats {
        std::int64_t totalTracks = 0;
        double totalListeningTime = 0;
        std::int64_t tracksPlayed = 0;
        QList<ArtistStats> topArtists;
        QList<AlbumStats> topAlbums;
        QList<GenreStats> topGenres;
        QList<DailyPlayCount> dailyActivity;
    };
    using Reader = std::function<Stats(DatabaseManager& db, StatsPeriod::Case period, const QDateTime& now)>;

    explicit StatsView(const AppServices& services, QWidget* parent = nullptr);

    StatsPeriod::Case period() const { return period_; }
    void setPeriod(StatsPeriod::Case period);
    void loadStats();
    bool isLoading() const { return loading_; }
    int loadsStarted() const { return loadsStarted_; }
    const Stats& stats() const { return stats_; }
    void openArtist(const QString& name);

    // The statistics reads in their order; tests put a slower one in its place.
    static Stats readStats(DatabaseManager& db, StatsPeriod::Case period, const QDateTime& now);
    void setReader(Reader reader) { reader_ = std::move(reader); }
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }
    // "Xm" below an hour, else "Xh Ym"; "0m" for what is no whole number of seconds in range.
    static QString formattedListeningTime(double seconds);

    SegmentedControl* picker() const { return picker_; }
    QWidget* overlay() const { return overlay_; }
    QLabel* totalTracksLabel() const { return totalTracks_; }
    QLabel* tracksPlayedLabel() const { return tracksPlayed_; }
    QLabel* listeningTimeLabel() const { return listeningTime_; }
    ActivityHeatmapGrid* heatmap() const { return heatmap_; }
    QWidget* legend() const { return legend_; }
    QLabel* noPlaysLabel() const { return noPlays_; }
    GenreDonutChart* genreChart() const { return donut_; }
    QWidget* artistsCard() const { return artists_; }
    QWidget* genresCard() const { return genres_; }
    QWidget* albumsCard() const { return albums_; }

Q_SIGNALS:
    void statsLoaded();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildTotals(QWidget* parent);
    QWidget* buildActivityCard(QWidget* parent);
    QWidget* statCard(const QString& symbol, const QString& title, QLabel** value, QWidget* parent);
    QWidget* topCard(const QString& title, QVBoxLayout** body, QWidget* parent);
    // A fresh content box in a top card, in place of the last one.
    QVBoxLayout* replaceContent(QVBoxLayout* body, QWidget** content);
    void apply(Stats stats);
    void showArtists();
    void showGenres();
    void showAlbums();
    void setLoading(bool loading);

    AppServices services_;
    StatsPeriod::Case period_ = StatsPeriod::Case::year;
    Stats stats_;
    bool loading_ = false;
    int loadsStarted_ = 0;
    Reader reader_;
    std::function<QDateTime()> now_;
    AsyncDelivery loads_{this};
    AsyncDelivery artistLookup_{this};

    QScrollArea* scroll_ = nullptr;
    QWidget* overlay_ = nullptr;
    SegmentedControl* picker_ = nullptr;
    QLabel* totalTracks_ = nullptr;
    QLabel* tracksPlayed_ = nullptr;
    QLabel* listeningTime_ = nullptr;
    ActivityHeatmapGrid* heatmap_ = nullptr;
    QWidget* legend_ = nullptr;
    QLabel* noPlays_ = nullptr;
    GenreDonutChart* donut_ = nullptr;
    QWidget* artists_ = nullptr;
    QWidget* genres_ = nullptr;
    QWidget* albums_ = nullptr;
    QVBoxLayout* artistsBody_ = nullptr;
    QVBoxLayout* genresBody_ = nullptr;
    QVBoxLayout* albumsBody_ = nullptr;
    QWidget* artistsContent_ = nullptr;
    QWidget* genresContent_ = nullptr;
    QWidget* albumsContent_ = nullptr;
};
