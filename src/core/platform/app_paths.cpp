#include "core/platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

namespace {
QString g_documents;
QString g_temporary;
QString g_appData;

QString ensure(const QString &path)
{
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
    if (!g_appData.isEmpty())
        return ensure(g_appData);
    return ensure(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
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
