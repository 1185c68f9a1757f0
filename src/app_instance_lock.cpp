#include "app_instance_lock.h"

#include "core/platform/app_paths.h"

#include <QDir>

namespace velmora {

QString AppInstanceLock::defaultPath()
{
    return QDir(AppPaths::appDataDir()).filePath(QStringLiteral("velmora.lock"));
}

AppInstanceLock::AppInstanceLock(const QString &path) : _lock(path)
{
    // Held for the whole run, however long: only a lock whose process is gone is stale.
    _lock.setStaleLockTime(0);
}

AppInstanceLock::~AppInstanceLock()
{
    if (_lock.isLocked())
        _lock.unlock();
}

bool AppInstanceLock::tryAcquire()
{
    return _lock.isLocked() || _lock.tryLock(0);
}

} // namespace velmora
