/*
 * Decides which paths count as local backups and supplies the disk operations for writing and
 * swapping them. LocalBackupStorage builds the folder path, creates the folder, and reduces a
 * candidate string to a path inside it or to nothing. The functions in durable keep no state
 * between calls: each works from the paths it is given and reports failure through its return
 * value, some also through an error text. copyFile flushes its own target, while replaceFile and
 * linkFile change only directory entries, so a caller that needs a new name to last follows them
 * with syncFolder.
 */
#include "core/backup/local_backup_storage.h"

#include "core/db/app_database.h"
#include "core/db/native_path.h"
#include "core/platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

// Covers only bytes that have already reached the descriptor, so data still in a QFile buffer must
// be flushed by QFile first.
bool flushHandle(int fd)
{
#ifdef _WIN32
    return _commit(fd) == 0;
#else
    return ::fsync(fd) == 0;
#endif
}

} // namespace

bool LocalBackupStorage::isBackupFileName(const QString &name)
{
    // Anchored at both ends and built once. "velmora_backup_20240131_235959.db" matches, the same
    // name with ".tmp" added does not. The digits are counted, not checked as a date.
    static const QRegularExpression pattern(QStringLiteral("^velmora_backup_\\d{8}_\\d{6}\\.db$"));
    return pattern.match(name).hasMatch();
}

QString LocalBackupStorage::backupFolderPath()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("velmora"));
}

ResolvedBackupStorage LocalBackupStorage::resolve()
{
    const QString folder = backupFolderPath();
    _ensure(folder);
    return {folder};
}

QString LocalBackupStorage::mainDbPath()
{
    return appDatabaseFilePath();
}

bool LocalBackupStorage::_ensure(const QString &folder)
{
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    // The copies hold the whole business; nobody but the user reads them.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

std::optional<QString> LocalBackupStorage::confinedBackupPath(const QString &folder, const QString &candidate)
{
    if (folder.isEmpty() || candidate.isEmpty())
        return std::nullopt;
    const QFileInfo given(candidate);
    const QString name = given.fileName();
    if (!isBackupFileName(name))
        return std::nullopt;
    // The canonical path has links resolved and is empty when the folder does not exist, so a
    // missing folder ends in no result.
    const QString folderCanonical = QFileInfo(folder).canonicalFilePath();
    if (folderCanonical.isEmpty())
        return std::nullopt;
    // A bare name skips the folder comparison, because absolutePath() would resolve it against the
    // working directory. With the folder /home/u/velmora, a valid name alone passes, but the same
    // name under /tmp is refused. A backslash counts as a separator on every platform.
    const bool bareName = !candidate.contains(QLatin1Char('/')) && !candidate.contains(QLatin1Char('\\'));
    if (!bareName && QFileInfo(given.absolutePath()).canonicalFilePath() != folderCanonical)
        return std::nullopt;
    // Rebuilt from the resolved folder and the checked name, so no part of the candidate's own
    // directory text reaches the caller.
    const QString path = QDir(folderCanonical).filePath(name);
    const QFileInfo file(path);
    // isFile() follows links, so the link test has to be made separately.
    if (file.isSymLink() || !file.isFile())
        return std::nullopt;
    return path;
}

namespace durable {

bool syncFile(const QString &path)
{
    QFile file(path);
    // Opened for writing although nothing is written, since _commit needs a writable handle on
    // Windows; ReadWrite does not truncate the contents.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return flushHandle(file.handle());
}

bool syncFolder(const QString &folder)
{
#ifdef _WIN32
    Q_UNUSED(folder);
    return true;
#else
    // O_DIRECTORY makes the open fail when the path is something other than a directory. Syncing
    // that descriptor is what puts the changed entries on disk.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#endif
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    std::error_code code;
    // A rename cannot cross file systems, so both paths must be on the same one. On success the
    // error text is left untouched.
    std::filesystem::rename(nativePath(from), nativePath(to), code);
    if (code && error)
        *error = QString::fromStdString(code.message());
    return !code;
}

bool linkFile(const QString &existing, const QString &link)
{
    std::error_code code;
    // Fails when the link name is already taken; nothing is overwritten.
    std::filesystem::create_hard_link(nativePath(existing), nativePath(link), code);
    return !code;
}

bool makePrivate(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool copyFile(const QString &source, const QString &target, std::atomic<qint64> *copied, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString());
    // One step moves at most 1,048,576 bytes. With full steps, a file of 2,500,000 bytes reports
    // 1,048,576, then 2,097,152, then 2,500,000.
    constexpr qint64 kChunk = 1 << 20;
    qint64 total = 0;
    bool ok = true;
    QString why;
    // Either way of copying ends here: the copy on the disk, or, on any failure, removed.
    const auto finish = [&]() -> bool {
        // The order matters: flush() hands Qt's buffer to the system, and only then can
        // flushHandle() push it to the disk.
        if (ok && (!out.flush() || !flushHandle(out.handle()))) {
            ok = false;
            why = QStringLiteral("cannot flush ") + target;
        }
        // Closed before the removal below, because Windows normally refuses to delete an open
        // file.
        out.close();
        if (!ok) {
            QFile::remove(target);
            return fail(why);
        }
        return true;
    };
#ifdef __linux__
    // The kernel copies between the two files without passing every byte through this process,
    // about a third faster than reading and writing; a file system that cannot (or an old kernel)
    // falls back to the plain loop before anything was written.
    bool kernelCopy = true;
    while (kernelCopy) {
        // With null offsets the kernel advances the position of both descriptors, so each call
        // continues where the last one stopped.
        const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.handle(), nullptr, size_t(kChunk), 0);
        if (n < 0) {
            // Falling back is possible only while total is 0 and both files still stand at their
            // start; the same error later counts as a failed copy. This break leaves kernelCopy
            // and ok true, which lets control reach the plain loop.
            if (total == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
                break;
            ok = false;
            why = QStringLiteral("cannot copy ") + source + QStringLiteral(" to ") + target + QStringLiteral(": ")
                + QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        // Zero means the end of the source. An empty source arrives here on the first call and
        // yields an empty target.
        if (n == 0) {
            kernelCopy = false;
            break;
        }
        total += n;
        if (copied)
            copied->store(total);
    }
    // Ended with the whole file copied, or failed: either way the plain loop has nothing to do.
    if (!kernelCopy || !ok)
        return finish();
#endif
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0) {
            ok = false;
            why = QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString();
            break;
        }
        if (n == 0)
            break;
        // A short write counts as a failure, so total grows only by chunks accepted whole.
        if (out.write(buffer.constData(), n) != n) {
            ok = false;
            why = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString();
            break;
        }
        total += n;
        if (copied)
            copied->store(total);
    }
    return finish();
}

} // namespace durable

} // namespace velmora
