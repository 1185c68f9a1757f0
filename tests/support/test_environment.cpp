#include "support/test_environment.h"

#include "core/db/app_database.h"
#include "core/platform/app_paths.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace velmora::test {

TestEnvironment::TestEnvironment(Database database)
{
    AppPaths::overrideDocumentsDir(_dir.path() + QStringLiteral("/documents"));
    AppPaths::overrideTemporaryDir(_dir.path() + QStringLiteral("/tmp"));
    AppPaths::overrideAppDataDir(_dir.path() + QStringLiteral("/appdata"));
    PreferenceStore::useFile(_dir.path() + QStringLiteral("/appdata/preferences.ini"));
    auto secure = std::make_unique<MemorySecureStorage>();
    _secure = secure.get();
    SecureStorage::setInstance(std::move(secure));
    if (database == Database::FromTemplate)
        startDatabaseFromTemplate();
}

TestEnvironment::~TestEnvironment()
{
    SecureStorage::setInstance(nullptr);
    PreferenceStore::useFile(_dir.path() + QStringLiteral("/appdata/discarded.ini"));
    AppPaths::clearOverrides();
}

QString TestEnvironment::documentsDir() const
{
    return AppPaths::documentsDir();
}

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "TestEnvironment: %s\n", what);
    std::abort();
}

// Made in a folder of its own, so the caller's folders see nothing of it.
QString makeTemplateDatabase()
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        fail("no folder for the database template");
    const QString callerDocuments = AppPaths::documentsDir();
    AppPaths::overrideDocumentsDir(folder.path());
    {
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        QCoro::waitFor(db->customSelect(QStringLiteral("SELECT 1")).get());
        QCoro::waitFor(db->close());
        scope.disposeAll();
    }
    const QString made = appDatabaseFilePath();
    AppPaths::overrideDocumentsDir(callerDocuments);
    if (!QFileInfo::exists(made))
        fail("the database template was not made");
    return made;
}

} // namespace

void TestEnvironment::startDatabaseFromTemplate() const
{
    static const QString templatePath = makeTemplateDatabase();
    const QString target = appDatabaseFilePath();
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!QFile::copy(templatePath, target))
        fail("the database template could not be copied");
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

PreferenceStore &TestEnvironment::preferences() const
{
    return PreferenceStore::instance();
}

} // namespace velmora::test
