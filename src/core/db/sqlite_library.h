#pragma once

namespace velmora {

// Makes sure the SQLite engine is loaded before the first call into it; throws DatabaseException
// when it cannot be. Linked at build time where the platform provides it (Linux), where it only
// makes sure SQLite's file locks are in place (sqlite_file_locks.h).
void ensureSqliteLibrary();

} // namespace velmora
