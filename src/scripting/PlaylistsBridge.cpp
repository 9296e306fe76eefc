/*
 * Gives scripts playlist reads, track edits and the creation and deletion of playlists. Reads and
 * track edits go directly to playlistDAO, while create and delete go through the playlists
 * service. A track edit bypasses that service, so this code itself posts playlistContentChanged on
 * the main queue afterwards. Ids pass through JsValues::integer first, and a call with an unusable
 * id has no effect.
 */
#include "scripting/PlaylistsBridge.h"

#include "platform/js/JsValues.h"
#include "platform/js/ScriptContext.h"
#include "playlists/PlaylistManager.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValueObjects.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QJSEngine>

namespace {

// `delete` is a C++ keyword, so the bridge method is called deletePlaylist; scripts still write
// playlists.delete(id).
const QString shims = QStringLiteral(R"JS((function(bridge) {
    var playlists = {};
    playlists.list = function() { return bridge.list(); };
    playlists.create = function(name) { bridge.create(name); };
    playlists['delete'] = function(id) { bridge.deletePlaylist(id); };
    playlists.addTrack = function(playlistId, trackId) { bridge.addTrack(playlistId, trackId); };
    playlists.removeTrack = function(playlistId, trackId) { bridge.removeTrack(playlistId, trackId); };
    playlists.getTracks = function(playlistId) { return bridge.getTracks(playlistId); };
    return playlists;
}))JS");

} // namespace

JsOutcome PlaylistsBridge::make(ScriptContext& context, std::shared_ptr<ScriptServices> services) {
    return ScriptBridge::make<PlaylistsBridge>(context, std::move(services), shims);
}

QJSValue PlaylistsBridge::list() const {
    QVariantList objects;
    for (const Playlist& playlist : services_->playlistDAO.getAllPlaylists()) {
        objects.append(ScriptValueObjects::playlist(playlist));
    }
    return JsValues::toJs(context_.engine(), objects);
}

// An id that is no integer gives an empty array, not undefined, so a script can loop over the
// result without a test.
QJSValue PlaylistsBridge::getTracks(const QJSValue& playlistId) const {
    QVariantList objects;
    if (const std::optional<std::int64_t> id = JsValues::integer(playlistId)) {
        for (const Track& track : services_->playlistDAO.getPlaylistTracks(*id)) {
            objects.append(ScriptValueObjects::track(track));
        }
    }
    return JsValues::toJs(context_.engine(), objects);
}

// Nothing is returned, neither an id nor a success flag, and the playlist may not be in list() yet
// when the script goes on. A name left out becomes the text "undefined".
void PlaylistsBridge::create(const QJSValue& name) {
    services_->playlists.createPlaylist(name.toString());
}

void PlaylistsBridge::deletePlaylist(const QJSValue& id) {
    if (const std::optional<std::int64_t> playlistId = JsValues::integer(id)) {
        services_->playlists.deletePlaylist(*playlistId);
    }
}

void PlaylistsBridge::addTrack(const QJSValue& playlistId, const QJSValue& trackId) {
    const std::optional<std::int64_t> playlist = JsValues::integer(playlistId);
    const std::optional<std::int64_t> track = JsValues::integer(trackId);
    // Both ids must be usable before anything is written: addTrack(3, 1.5) neither touches
    // playlist 3 nor announces a change.
    if (playlist && track) {
        services_->playlistDAO.addTrack(*playlist, *track);
        // Comes after the DAO call, so an observer that reads the playlist again does so after the
        // edit was made. The DAO's result is not looked at, so the notification tells of an
        // attempted edit, not of a changed row.
        announceContentChange(*playlist);
    }
}

void PlaylistsBridge::removeTrack(const QJSValue& playlistId, const QJSValue& trackId) {
    const std::optional<std::int64_t> playlist = JsValues::integer(playlistId);
    const std::optional<std::int64_t> track = JsValues::integer(trackId);
    if (playlist && track) {
        services_->playlistDAO.removeTrack(*playlist, *track);
        // Same order as in addTrack: edit first, then announce.
        announceContentChange(*playlist);
    }
}

void PlaylistsBridge::announceContentChange(std::int64_t playlistId) {
    // Observers are told from the main thread, and the script does not wait for them. The block
    // carries a copy of the id and nothing of the bridge, so it may run after the context is gone.
    DispatchQueue::main().async([playlistId] {
        NotificationCenter::defaultCenter().post(
            Notifications::playlistContentChanged, {},
            {{QStringLiteral("playlistId"), QVariant::fromValue(playlistId)}});
    });
}
