/*
 * Turns typed text into published results: performSearch restarts a timer, its timeout starts one
 * background task, and the answer comes back on the main queue. The generation number ties these
 * steps together, so that an answer overtaken by a newer search or a clear is dropped. Setting the
 * text alone starts no search.
 */
#include "playlists/SearchManager.h"

#include "database/AlbumDAO.h"
#include "database/ArtistDAO.h"
#include "database/TrackDAO.h"
#include "shared/DispatchQueue.h"
#include "shared/UnicodeText.h"

#include <QPointer>

#include <algorithm>

SearchManager::SearchManager(DatabaseManager& db, QObject* parent) : QObject(parent), db_(db) {
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMilliseconds);
    connect(&debounce_, &QTimer::timeout, this, &SearchManager::startQuerying);
}

void SearchManager::setSearchText(const QString& text) {
    if (text != searchText_) {
        searchText_ = text;
        emit searchTextChanged(text);
    }
}

void SearchManager::performSearch() {
    // Raised before the blank check, so that emptying the field also discards a search still
    // running.
    ++generation_;
    debounce_.stop();
    if (UnicodeText::trimBlanks(searchText_).isEmpty()) {
        publish({});
        return;
    }
    // Calls at 0, 100 and 200 ms lead to one query, at 350 ms.
    debounce_.start();
}

void SearchManager::clear() {
    ++generation_;
    debounce_.stop();
    setSearchText(QString());
    publish({});
}

void SearchManager::startQuerying() {
    setSearching(true);
    const std::uint64_t generation = generation_;
    // The untrimmed text: the track search trims it itself, albums and artists match it as typed.
    const QString query = searchText_;
    DatabaseManager* db = &db_;
    QPointer<SearchManager> self(this);
    DispatchQueue::global().async([db, query, generation, self] {
        SearchResults results;
        results.tracks = TrackDAO(*db).searchTracks(query, resultLimit);
        results.albums = AlbumDAO(*db).searchAlbums(query, resultLimit);
        results.artists = ArtistDAO(*db).searchArtists(query, resultLimit);
        DispatchQueue::main().async([self, generation, results = std::move(results)] {
            // A stale answer leaves isSearching alone too, since the newer search or clear
            // publishes and resets it.
            if (self && self->generation_ == generation) {
                self->publish(results);
            }
        });
    });
}

void SearchManager::publish(const SearchResults& results) {
    // Stored before isSearching drops, so a listener that sees the search end finds the new
    // results.
    searchResults_ = results;
    emit searchResultsChanged();
    setSearching(false);
}

void SearchManager::setSearching(bool searching) {
    if (searching != isSearching_) {
        isSearching_ = searching;
        emit isSearchingChanged(searching);
    }
}
