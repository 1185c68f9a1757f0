#pragma once

// The shop's files are the user's alone: the database holds salaries, customers and the outbound
// queue, its backups the same, and its logs and exports parts of them. Every folder the program
// keeps them in is 0700 and every file in it 0600 (on systems with POSIX modes; elsewhere nothing
// changes), files made before this rule included.

#include <QString>
#include <QStringList>

namespace velmora {

class PrivateFiles {
public:
    PrivateFiles() = delete;

    // From now on the process makes files 0600 and folders 0700 (its file mode mask): SQLite gives
    // a new database, and its journal and shared-memory files, the mode the mask leaves.
    static void restrictNewFiles();
    // The folder 0700, and every file below it 0600 and every folder 0700; false when a mode could
    // not be set (the rest is set all the same). A missing folder is left missing.
    static bool makeFolderPrivate(const QString &folder);
    // The folders the program keeps its files in: the data folder (the database, its journal, the
    // preferences, the lock) and its own folders among the user's documents (the backups, the
    // sync logs and snapshots, the reconciliation reports).
    static QStringList programFolders();
    // The files the program writes straight into the documents folder and keeps there (its CSV
    // exports and import templates), by their names.
    static QStringList keptExports();
    // Every folder and kept export above made private; what it could not set is logged.
    static void makeProgramFilesPrivate();
};

} // namespace velmora
