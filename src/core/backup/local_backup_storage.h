#pragma once

// Where the local backups live, and the file operations that keep them whole. Backups are flat
// files in one folder; only names of the exact backup form in that folder are ever read, replaced
// or deleted, so a name taken from a preference or a caller can never reach a file elsewhere.

#include <QString>

#include <atomic>
#include <optional>

namespace velmora {

struct ResolvedBackupStorage {
    QString folder;
};

class LocalBackupStorage {
public:
    // "velmora_backup_" + stamp + ".db"; the only names a backup may have.
    static bool isBackupFileName(const QString &name);

    // The backup folder ("velmora" in the documents folder), made with its parents when missing
    // and kept private to the user.
    static ResolvedBackupStorage resolve();
    // The folder's path without making it.
    static QString backupFolderPath();
    // The database file the program opens.
    static QString mainDbPath();

    // The path of a backup in the folder named by `candidate` (a backup's file name, or a path
    // whose folder is the backup folder), when it names a regular file there and not a link or a
    // folder; none otherwise.
    static std::optional<QString> confinedBackupPath(const QString &folder, const QString &candidate);

    // Makes the folder (with parents) when missing and sets it to owner-only access.
    static bool _ensure(const QString &folder);
};

// File steps that survive a crash at any moment: what they write is complete on disk before it
// takes its final name, and the rename itself is made durable.
namespace durable {

// Flushes the file's contents to the disk; false when the file cannot be opened or flushed.
bool syncFile(const QString &path);
// Makes a rename or a removal inside the folder durable (nothing to do on Windows).
bool syncFolder(const QString &folder);
// Renames `from` to `to`, replacing `to` in one step.
bool replaceFile(const QString &from, const QString &to, QString *error = nullptr);
// Gives the file `existing` a second name, `link`, on the same file system; false when the file
// system cannot.
bool linkFile(const QString &existing, const QString &link);
// Owner read and write only.
bool makePrivate(const QString &path);
// Copies `source` to `target` (replacing it), flushed to disk; `copied` follows the bytes written.
// Leaves no `target` behind when it fails.
bool copyFile(const QString &source, const QString &target, std::atomic<qint64> *copied, QString *error);

} // namespace durable

} // namespace velmora
