#pragma once

// SQLite's file locks, kept whatever else in the process opens and closes the database files.
//
// On Linux a POSIX record lock belongs to the process, and closing any descriptor of a file drops
// every lock the process holds on it: a file dialog sniffing the folder, an icon look-up or a copy
// would silently unlock SQLite, and another process could then checkpoint and delete the live
// write-ahead log under the running program, whose later commits would go to a deleted file.
//
// Installed, every lock SQLite takes on a file is taken as an open-file-description lock on one
// descriptor per file that only this code holds, so other descriptors' closes leave it alone. All
// of the process's locks on a file still share one owner, as SQLite expects of POSIX locks, and
// they conflict with other processes' locks of either kind. The owner is closed with the last
// descriptor SQLite itself had locked through. Where the platform has no such locks (older kernels,
// other systems) SQLite's own calls run unchanged.

namespace velmora {

// Installs the locking once, before any database file opens (loading the core library does it);
// later calls do nothing. True when the locks are in place.
bool installSqliteFileLocks();
// Whether SQLite's locks are taken that way in this process.
bool sqliteFileLocksInstalled();
// Puts SQLite's own system calls back, as any other program uses them: the tests' and the trials'
// outside processes read the file the way a user's tool would. Before any file opens only.
void useSqliteDefaultFileLocks();

} // namespace velmora
