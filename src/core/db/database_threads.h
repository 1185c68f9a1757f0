#pragma once

namespace velmora {

// Ends the thread of every database connection, on the UI thread as the program quits; a routine
// of the application's end calls it, so that no database thread still opens or upgrades a file
// while the program's statics are destroyed. The job each thread runs now finishes first; nothing
// queued behind it runs, an open transaction rolls back, and the connections refuse new work.
void endAllDatabaseThreads();

} // namespace velmora
