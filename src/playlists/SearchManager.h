#pragma once

#include "database/DatabaseManager.h"
#include "playlists/SearchResults.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

// The live library search behind the toolbar field, one per main window. performSearch waits 150 ms
// for the typing to pause, then runs the track, album and artist searches in one task off the main
// thread; only the latest search publishes, on the main thread.
class SearchManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(SearchResults searchResults READ searchResults NOTIFY searchResultsChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)

public:
    static constexpr int debounceMilliseconds = 150;
    static constexpr std::int64_t resultLimit = 100;

    explicit SearchManager(DatabaseManager& db = DatabaseManager::shared(), QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    const SearchResults& searchResults() const { return searchResults_; }
    bool isSearching() const { return isSearching_; }

    // Call after every change of searchText.
    void performSearch();
    void clear();

signals:
    void searchTextChanged(const QString& text);
    void searchResultsChanged();
    void isSearchingChanged(bool searching);

private:
    void startQuerying();
    void publish(const SearchResults& results);
    void setSearching(bool searching);

    DatabaseManager& db_;
    QString searchText_;
    SearchResults searchResults_;
    bool isSearching_ = false;
    QTimer debounce_;
    // Bumped by every performSearch and clear: a search publishes only while its number is current.
    std::uint64_t generation_ = 0;
};
