#include "support/test_environment.h"

#include "core/platform/app_paths.h"

namespace velmora::test {

TestEnvironment::TestEnvironment()
{
    AppPaths::overrideDocumentsDir(_dir.path() + QStringLiteral("/documents"));
    AppPaths::overrideTemporaryDir(_dir.path() + QStringLiteral("/tmp"));
    AppPaths::overrideAppDataDir(_dir.path() + QStringLiteral("/appdata"));
    PreferenceStore::useFile(_dir.path() + QStringLiteral("/appdata/preferences.ini"));
    auto secure = std::make_unique<MemorySecureStorage>();
    _secure = secure.get();
    SecureStorage::setInstance(std::move(secure));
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

PreferenceStore &TestEnvironment::preferences() const
{
    return PreferenceStore::instance();
}

} // namespace velmora::test
