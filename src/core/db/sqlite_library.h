#pragma once

namespace velmora {

// Makes sure the SQLite engine is loaded before the first call into it; throws DatabaseException
// when it cannot be. Linked at build time where the platform provides it (Linux), so a no-op there.
void ensureSqliteLibrary();

} // namespace velmora
