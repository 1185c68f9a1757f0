/*
 * Switches the program's folder overrides, preference file and secure storage over to one
 * environment's temporary directory. The constructor and activate() both end in _apply(), which
 * sets all of them together and records the holder in g_active. Destroying an environment that is
 * not the holder leaves the globals untouched.
 */
#include "support/test_environment.h"

#include "core/platform/app_paths.h"

#include <QCoroTask>

namespace velmora::test {

namespace {

// Not owned. Null once the holder is destroyed, even if another environment still lives; that one
// gets the globals back only through activate().
TestEnvironment *g_active = nullptr;

// The program's secure storage while an environment is active: that environment's own.
class EnvironmentSecureStorage : public SecureStorage {
public:
    explicit EnvironmentSecureStorage(std::shared_ptr<MemorySecureStorage> target) : _target(std::move(target)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return _target->read(std::move(key)); }
    QCoro::Task<bool> write(QString key, QString value) override { return _target->write(std::move(key), std::move(value)); }
    QCoro::Task<bool> remove(QString key) override { return _target->remove(std::move(key)); }

private:
    std::shared_ptr<MemorySecureStorage> _target;
};

} // namespace

TestEnvironment::TestEnvironment() : _secure(std::make_shared<MemorySecureStorage>())
{
    _apply();
}

TestEnvironment::~TestEnvironment()
{
    if (g_active != this)
        return;
    g_active = nullptr;
    SecureStorage::setInstance(nullptr);
    // _dir is deleted only after this body ends, so the path still exists here.
    PreferenceStore::useFile(_dir.path() + QStringLiteral("/appdata/discarded.ini"));
    AppPaths::clearOverrides();
}

void TestEnvironment::activate()
{
    if (g_active == this)
        return;
    // The preferences are written in the background: the last ones are on disk before another
    // environment's file is read.
    QCoro::waitFor(PreferenceStore::instance().flush());
    _apply();
}

bool TestEnvironment::active() const
{
    return g_active == this;
}

void TestEnvironment::_apply()
{
    AppPaths::overrideDocumentsDir(_dir.path() + QStringLiteral("/documents"));
    AppPaths::overrideTemporaryDir(_dir.path() + QStringLiteral("/tmp"));
    AppPaths::overrideAppDataDir(_dir.path() + QStringLiteral("/appdata"));
    PreferenceStore::useFile(_dir.path() + QStringLiteral("/appdata/preferences.ini"));
    // The global slot takes ownership of what it is given, so it gets a new forwarding wrapper
    // each time; the entries stay in _secure, which this environment shares, and survive a switch
    // away and back.
    SecureStorage::setInstance(std::make_unique<EnvironmentSecureStorage>(_secure));
    g_active = this;
}

QString TestEnvironment::documentsDir() const
{
    // Reads the program-wide override, so this is the environment's own folder only while it is
    // active.
    return AppPaths::documentsDir();
}

PreferenceStore &TestEnvironment::preferences() const
{
    return PreferenceStore::instance();
}

} // namespace velmora::test
