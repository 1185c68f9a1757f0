/*
 * Answers where files go: an override held in a process-wide string wins over the system's
 * standard location, and the folder is created before its path is returned. An empty string means
 * no override.
 */
#include "core/platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace velmora {

namespace {
QString g_documents;
QString g_temporary;
QString g_appData;

QString ensure(const QString &path)
{
    // Creates missing parents too and leaves an existing folder alone, so repeating it on each
    // call is harmless.
    QDir().mkpath(path);
    return path;
}
} // namespace

QString AppPaths::documentsDir()
{
    if (!g_documents.isEmpty())
        return ensure(g_documents);
    return ensure(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString AppPaths::temporaryDir()
{
    if (!g_temporary.isEmpty())
        return ensure(g_temporary);
    return ensure(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

QString AppPaths::appDataDir()
{
    // The permissions below are applied on each call, to an overridden folder too; the owner's
    // execute bit lets the folder be entered.
    const QString path = ensure(!g_appData.isEmpty() ? g_appData : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    // The database lives here: nobody but the user opens the folder.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

void AppPaths::overrideDocumentsDir(const QString &path) { g_documents = path; }
void AppPaths::overrideTemporaryDir(const QString &path) { g_temporary = path; }
void AppPaths::overrideAppDataDir(const QString &path) { g_appData = path; }

void AppPaths::clearOverrides()
{
    g_documents.clear();
    g_temporary.clear();
    g_appData.clear();
}

} // namespace velmora
