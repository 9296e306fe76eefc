#pragma once

#include "database/AlbumDAO.h"
#include "database/ArtistDAO.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "scripting/EffectsBinding.h"

class PlayerManager;
class PlaylistManager;
class ScriptConsoleManager;

// What the bindings of every context reach: the player, the playlist service, the console, the
// effect chain and the engine's own data-access objects. Shared by the engine and each context's
// bridges, so a bridge never outlives what it uses.
struct ScriptServices {
    ScriptServices(PlayerManager& player, DatabaseManager& database, PlaylistManager& playlists,
                   EffectChainManager& effects, ScriptConsoleManager& console)
        : player(player), playlists(playlists), console(console), effects(effects), trackDAO(database),
          albumDAO(database), artistDAO(database), playlistDAO(database) {}

    PlayerManager& player;
    PlaylistManager& playlists;
    ScriptConsoleManager& console;
    EffectsBinding effects;
    TrackDAO trackDAO; // no entity cache: scripts read rows as stored
    AlbumDAO albumDAO;
    ArtistDAO artistDAO;
    PlaylistDAO playlistDAO;
};
