#pragma once

namespace velmora {

// Makes sure the SQLite engine is loaded before the first call into it; throws DatabaseException
// when it cannot be. Linked at build time where the platform provides it (Linux), where it only
// makes sure SQLite's file locks are in place (sqlite_file_locks.h).
void ensureSqliteLibrary();

// Whether the loaded engine hands back what a write wrote (UPDATE ... RETURNING, SQLite 3.35 and
// later): the copy a Windows system ships may be older. Call it once the engine is loaded (on the
// database thread).
bool sqliteRunsReturning();
// For tests: answer as an engine without RETURNING would (true), or as the loaded one does.
void pretendSqliteWithoutReturning(bool pretend);

// Whether the loaded engine has its JSON functions (json_set and the rest): built in from SQLite
// 3.38 unless left out when it was compiled, an option before. Call it once the engine is loaded.
bool sqliteRunsJson();
// For tests: answer as an engine without the JSON functions would (true), or as the loaded one does.
void pretendSqliteWithoutJson(bool pretend);

} // namespace velmora
