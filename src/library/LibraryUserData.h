#pragma once

#include "database/DatabaseManager.h"
#include "shared/Result.h"

// What the user has made of the library and a full rescan must not take away: playlist entries,
// play history and each track's rating, favourite, play count, last play and date added. Kept by
// file path in temporary tables of the connection before the tracks are deleted, and put back on
// the tracks the rescan finds at the same paths; a file gone in the meantime loses only its own.
namespace LibraryUserData {

// In the transaction that empties the library, before its deletes.
Status keep(DatabaseManager::TransactionContext& context);
// After the rescan; drops the kept tables.
Status restore(DatabaseManager::TransactionContext& context);

} // namespace LibraryUserData
