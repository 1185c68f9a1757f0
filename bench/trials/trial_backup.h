#pragma once

// The local backup's trials: the child takes backups, restores a backup while it runs, or
// completes a pending restore at start-up, and is killed at random moments of each. After every
// run the database file, as the next start would open it, passes SQLite's quick check and holds
// the old or the new content whole, and every file with a backup's name is a whole backup.

#include "trial_child.h"
#include "trial_kinds.h"

#include <memory>

namespace velmora::trials {

// "backup", "restore" and "startup": the child's backup work.
bool isBackupWork(const QString &work);
// The child's run of that work; the exit code.
int runBackupChild(const ChildOptions &options);

std::unique_ptr<TrialKind> makeBackupTrial();

} // namespace velmora::trials
