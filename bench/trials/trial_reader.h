#pragma once

// The outside reader's trials: while the child rings up sales and pulls the contacts (killed now
// and then, as in the kill trials), another process opens the database file at random moments,
// reads it (now and then holding a read transaction a while, or running SQLite's quick check) and
// closes it again, as a user's sqlite3 shell or a backup tool would; and inside the child, the
// database files are opened and closed by path at random moments, as a file dialog browsing
// their folder would. Every sale the child saw complete must be stored whole, the file must pass
// its integrity check, the pulled contacts must all be there, and the reader must never meet a
// damaged file.

#include "trial_child.h"
#include "trial_kinds.h"

#include <QObject>

#include <memory>

namespace velmora::trials {

// "reader": the outside reader's process.
bool isReaderWork(const QString &work);
// Reads until the harness leaves the stop file; the exit code.
int runReaderChild(const ChildOptions &options);

// Opens and closes the database files by path at random moments while it lives.
std::unique_ptr<QObject> touchDatabaseFiles(const QString &folder, std::uint64_t seed);

std::unique_ptr<TrialKind> makeReaderTrial();

} // namespace velmora::trials
