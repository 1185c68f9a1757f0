#pragma once

// One copy of the program per home: a second copy would be a second writer of the same database
// file and preferences. The lock is a file in the application data folder that names the holding
// process; a lock left by a copy that died (killed, crashed) is taken over, since its process is
// gone.

#include <QLockFile>
#include <QString>

namespace velmora {

class AppInstanceLock {
public:
    // "velmora.lock" in the application data folder.
    static QString defaultPath();

    explicit AppInstanceLock(const QString &path = defaultPath());
    ~AppInstanceLock();
    AppInstanceLock(const AppInstanceLock &) = delete;
    AppInstanceLock &operator=(const AppInstanceLock &) = delete;

    // False when another running copy holds the lock. Does not wait.
    bool tryAcquire();
    bool isHeld() const { return _lock.isLocked(); }

private:
    QLockFile _lock;
};

} // namespace velmora
