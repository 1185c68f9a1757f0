/*
 * Narrows the permissions of the program's files on disk to their owner. restrictNewFiles() covers
 * what the process creates later, makeProgramFilesPrivate() what is already there: it walks each
 * program folder through makeFolderPrivate(), then picks the known export names out of the
 * documents folder. A failure is logged and the work goes on.
 */
#include "core/platform/private_files.h"

#include "core/platform/app_paths.h"
#include "core/platform/debug_log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace velmora {

namespace {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit as well, or its owner could not enter it.
constexpr QFileDevice::Permissions kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool setIfOther(const QString &path, QFileDevice::Permissions wanted)
{
    // Qt reports the owner's bits twice (as owner and as user); only the owner's count.
    const QFileDevice::Permissions held =
        QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                    | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::WriteOther | QFileDevice::ExeOther);
    // A file at 0644 differs through its group and other bits and is set to 0600; one already at
    // 0600 is not touched.
    return held == wanted || QFile::setPermissions(path, wanted);
}

} // namespace

// The mask strips group and other bits from each later creation, so a requested 0666 becomes 0600.
// It holds for the whole process and leaves existing files alone, so call it before files are
// made.
void PrivateFiles::restrictNewFiles()
{
#ifdef Q_OS_UNIX
    ::umask(077);
#endif
}

bool PrivateFiles::makeFolderPrivate(const QString &folder)
{
    const QFileInfo root(folder);
    // A folder that does not exist counts as success. isDir() follows links, so a linked folder
    // needs the second test.
    if (!root.isDir() || root.isSymLink())
        return true;
    bool ok = setIfOther(folder, kPrivateFolder);
    // Links are not followed: what they point at is not the program's to change.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        // The call stands before "&& ok" so that it still runs after an earlier failure. Entries
        // that are neither folder nor file, such as sockets, are left alone.
        if (info.isDir())
            ok = setIfOther(path, kPrivateFolder) && ok;
        else if (info.isFile())
            ok = setIfOther(path, kPrivateFile) && ok;
    }
    return ok;
}

QStringList PrivateFiles::programFolders()
{
    const QDir documents(AppPaths::documentsDir());
    // The documents folder itself is not listed, because makeFolderPrivate() would change
    // everything beneath it.
    return {AppPaths::appDataDir(), documents.filePath(QStringLiteral("velmora")), documents.filePath(QStringLiteral("sync_trace")),
            documents.filePath(QStringLiteral("sync_snapshots")), documents.filePath(QStringLiteral("reconcile_reports"))};
}

QStringList PrivateFiles::keptExports()
{
    return {QStringLiteral("products_export_*.csv"), QStringLiteral("contacts_export_*.csv"),
            QStringLiteral("products_import_template.csv"), QStringLiteral("contacts_import_template.csv")};
}

void PrivateFiles::makeProgramFilesPrivate()
{
    for (const QString &folder : programFolders()) {
        if (!makeFolderPrivate(folder))
            debugLog(QStringLiteral("PrivateFiles"), QStringLiteral("could not make everything in ") + folder + QStringLiteral(" private"));
    }
    const QDir documents(AppPaths::documentsDir());
    // Lists only files directly in the documents folder, not in its subfolders. Links to files are
    // listed too, hence the test below.
    for (const QFileInfo &file : documents.entryInfoList(keptExports(), QDir::Files | QDir::Hidden)) {
        if (!file.isSymLink() && !setIfOther(file.filePath(), kPrivateFile))
            debugLog(QStringLiteral("PrivateFiles"), QStringLiteral("could not make ") + file.filePath() + QStringLiteral(" private"));
    }
}

} // namespace velmora
