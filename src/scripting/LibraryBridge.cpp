/*
 * Answers script queries about tracks, albums and artists by asking the DAOs in services_ and
 * turning the rows into plain script objects. Each call runs straight through: convert the
 * argument, query, map the rows with ScriptValueObjects, then build the result in the context's
 * engine. Searches give an array, empty when nothing matches, while lookups by id give one object
 * or undefined.
 */
#include "scripting/LibraryBridge.h"

#include "platform/js/JsValues.h"
#include "platform/js/ScriptContext.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValueObjects.h"
#include "shared/UnicodeText.h"

#include <QJSEngine>

namespace {

const QString shims = QStringLiteral(R"JS((function(bridge) {
    var library = {};
    library.searchTracks = function(query) { return bridge.searchTracks(query); };
    library.searchAlbums = function(query) { return bridge.searchAlbums(query); };
    library.searchArtists = function(query) { return bridge.searchArtists(query); };
    library.getTrack = function(id) { return bridge.getTrack(id); };
    library.getAlbum = function(id) { return bridge.getAlbum(id); };
    return library;
}))JS");

// Makes the array at its full length and fills it by index, so the order of the rows is kept.
// `convert` turns one row into a value JsValues::toJs can take; it is applied to each row in turn.
template <class Row, class Convert>
QJSValue toArray(QJSEngine& engine, const QList<Row>& rows, Convert convert) {
    QJSValue array = engine.newArray(static_cast<quint32>(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        array.setProperty(static_cast<quint32>(i), JsValues::toJs(engine, convert(rows[i])));
    }
    return array;
}

} // namespace

JsOutcome LibraryBridge::make(ScriptContext& context, std::shared_ptr<ScriptServices> services) {
    return ScriptBridge::make<LibraryBridge>(context, std::move(services), shims);
}

QJSValue LibraryBridge::searchTracks(const QJSValue& query) const {
    const QString text = query.toString();
    // Trimming serves only the blank test; a search gets the text with its blanks. A query of two
    // spaces lists the library, but a call with no argument does not, because undefined becomes
    // the text "undefined".
    const QList<Track> tracks = UnicodeText::trimBlanks(text).isEmpty()
                                    ? services_->trackDAO.getAllTracks(std::nullopt, 0, TrackSortOrder::album)
                                    : services_->trackDAO.searchTracks(text, searchLimit);
    return toArray(context_.engine(), tracks, ScriptValueObjects::track);
}

QJSValue LibraryBridge::searchAlbums(const QJSValue& query) const {
    // There is no blank case here: an empty query goes to the DAO as it is, under the same limit.
    return toArray(context_.engine(), services_->albumDAO.searchAlbums(query.toString(), searchLimit),
                   ScriptValueObjects::album);
}

QJSValue LibraryBridge::searchArtists(const QJSValue& query) const {
    return toArray(context_.engine(), services_->artistDAO.searchArtists(query.toString(), searchLimit),
                   ScriptValueObjects::artist);
}

QJSValue LibraryBridge::getTrack(const QJSValue& id) const {
    const std::optional<std::int64_t> trackId = JsValues::integer(id);
    // An id that is not an integer never reaches the database. It ends in the same undefined as an
    // integer id without a row, so scripts need one test for both.
    const std::optional<Track> track = trackId ? services_->trackDAO.getTrack(*trackId) : std::nullopt;
    return track ? JsValues::toJs(context_.engine(), ScriptValueObjects::track(*track))
                 : QJSValue(QJSValue::UndefinedValue);
}

QJSValue LibraryBridge::getAlbum(const QJSValue& id) const {
    const std::optional<std::int64_t> albumId = JsValues::integer(id);
    const std::optional<Album> album = albumId ? services_->albumDAO.getAlbum(*albumId) : std::nullopt;
    return album ? JsValues::toJs(context_.engine(), ScriptValueObjects::album(*album))
                 : QJSValue(QJSValue::UndefinedValue);
}
