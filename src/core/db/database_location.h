#pragma once

// Where the database file lives, and its move from where earlier versions kept it.
//
// The file (with its -wal and -shm) lives in the application's own data folder, where no dialog of
// the program browses and no user's file tool lands. Earlier versions kept it in the documents
// folder, where every import and export dialog opens: a dialog that looks at the folder's files
// opens and closes them, and on Linux that unlocked SQLite (see sqlite_file_locks.h). The local
// backups and the exports stay in the documents folder.

#include <QCoroTask>
#include <QString>

namespace velmora {

class DatabaseLocation {
public:
    static inline const QString kFileName = QStringLiteral("velmora_pos.db");

    // "velmora_pos.db" in the application data folder: the file the program opens.
    static QString filePath();
    // "velmora_pos.db" in the documents folder, where earlier versions kept it.
    static QString legacyFilePath();
    // Written in the data folder before a move starts and removed once it has ended: found at a
    // start, it says the move is to be completed.
    static QString moveMarkerPath();
};

struct DatabaseMoveResult {
    enum class Outcome {
        none,     // nothing at the old place
        moved,    // the file was moved now
        finished, // a move that an earlier start began was completed
        keptBoth, // a file at each place and no move under way: the old one is left as it is
        refused,  // the old file could not be moved; the program must not start on an empty one
    };
    Outcome outcome = Outcome::none;
    QString error; // why, when refused

    bool mayStart() const { return outcome != Outcome::refused; }
};

// Moves a file found at the old place to the data folder, crash-safely: the marker first, then a
// checkpoint through SQLite (so the file alone holds everything and nobody else has it open), then
// one rename (or, across file systems, a copy made by SQLite under a temporary name, flushed and
// then named); a start that finds the marker completes the move, as a pending restore is. Runs
// before anything opens the database; does the file work on a worker thread.
QCoro::Task<DatabaseMoveResult> moveLegacyDatabaseIfAny();
// The same, on the calling thread.
DatabaseMoveResult moveLegacyDatabase();

} // namespace velmora
