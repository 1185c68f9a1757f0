#include "core/db/sqlite_file_locks.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>
#endif

namespace velmora {

#if defined(__linux__) && defined(F_OFD_SETLK)

namespace {

using FcntlCall = int (*)(int, int, ...);
using CloseCall = int (*)(int);

FcntlCall g_realFcntl = nullptr;
CloseCall g_realClose = nullptr;
std::atomic<bool> g_installed{false};

using FileKey = std::pair<dev_t, ino_t>;

// The descriptor that holds every lock of the process on one file, and how many of SQLite's own
// descriptors of that file have locked through it.
struct LockOwner {
    int fd = -1;
    int users = 0;
};

std::mutex &ownersMutex()
{
    static auto *mutex = new std::mutex; // never destroyed: SQLite may close files during exit
    return *mutex;
}
std::map<FileKey, LockOwner> &owners()
{
    static auto *map = new std::map<FileKey, LockOwner>;
    return *map;
}
std::map<int, FileKey> &lockingDescriptors()
{
    static auto *map = new std::map<int, FileKey>;
    return *map;
}

// A descriptor of the same file on an open file description of its own, read-write where the file
// allows it (a write lock needs a descriptor open for writing).
int openOwner(int fd)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int owner = ::open(path, O_RDWR | O_CLOEXEC);
    if (owner < 0)
        owner = ::open(path, O_RDONLY | O_CLOEXEC);
    if (owner < 0)
        owner = g_realFcntl(fd, F_DUPFD_CLOEXEC, 0); // shares fd's description, which outlives fd's close
    return owner;
}

// The owner of fd's file, made at the first lock; -1 when none can be made.
int ownerOf(int fd)
{
    std::lock_guard lock(ownersMutex());
    auto known = lockingDescriptors().find(fd);
    if (known != lockingDescriptors().end())
        return owners()[known->second].fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    const FileKey key{st.st_dev, st.st_ino};
    auto it = owners().find(key);
    if (it == owners().end()) {
        const int owner = openOwner(fd);
        if (owner < 0)
            return -1;
        it = owners().emplace(key, LockOwner{owner, 0}).first;
    }
    ++it->second.users;
    lockingDescriptors().emplace(fd, key);
    return it->second.fd;
}

int lockThroughOwner(int fd, int cmd, struct flock *request)
{
    const int owner = ownerOf(fd);
    if (owner < 0)
        return g_realFcntl(fd, cmd, request);
    const int ofdCommand = cmd == F_SETLK ? F_OFD_SETLK : cmd == F_SETLKW ? F_OFD_SETLKW : F_OFD_GETLK;
    struct flock copy = *request;
    copy.l_pid = 0; // required of these locks; SQLite leaves it unset
    const int rc = g_realFcntl(owner, ofdCommand, &copy);
    if (cmd == F_GETLK && rc == 0)
        *request = copy;
    return rc;
}

int lockingFcntl(int fd, int cmd, ...)
{
    // Every command's one argument is read as a pointer, as the C library's own fcntl does.
    va_list args;
    va_start(args, cmd);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK)
        return lockThroughOwner(fd, cmd, static_cast<struct flock *>(argument));
    return g_realFcntl(fd, cmd, argument);
}

int lockingClose(int fd)
{
    int ownerToClose = -1;
    {
        std::lock_guard lock(ownersMutex());
        auto known = lockingDescriptors().find(fd);
        if (known != lockingDescriptors().end()) {
            auto owner = owners().find(known->second);
            lockingDescriptors().erase(known);
            // SQLite closes its last descriptor of a file only once it holds no lock there.
            if (owner != owners().end() && --owner->second.users == 0) {
                ownerToClose = owner->second.fd;
                owners().erase(owner);
            }
        }
    }
    if (ownerToClose >= 0)
        g_realClose(ownerToClose);
    return g_realClose(fd);
}

// Whether the kernel takes open-file-description locks (Linux 3.15 and later).
bool kernelHasDescriptionLocks()
{
    const int fd = ::memfd_create("velmora-lock-probe", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    const bool ok = ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
    ::close(fd);
    return ok;
}

std::once_flag g_installOnce;

void install()
{
    if (!kernelHasDescriptionLocks())
        return;
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall)
        return;
    g_realFcntl = reinterpret_cast<FcntlCall>(vfs->xGetSystemCall(vfs, "fcntl"));
    g_realClose = reinterpret_cast<CloseCall>(vfs->xGetSystemCall(vfs, "close"));
    if (!g_realFcntl || !g_realClose)
        return;
    if (vfs->xSetSystemCall(vfs, "close", reinterpret_cast<sqlite3_syscall_ptr>(&lockingClose)) != SQLITE_OK)
        return;
    if (vfs->xSetSystemCall(vfs, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&lockingFcntl)) != SQLITE_OK) {
        vfs->xSetSystemCall(vfs, "close", nullptr);
        return;
    }
    g_installed = true;
}

// Loading the library installs it, before any thread of the program can open a file.
[[maybe_unused]] const bool g_sqliteFileLocksAtLoad = installSqliteFileLocks();

} // namespace

bool installSqliteFileLocks()
{
    std::call_once(g_installOnce, install);
    return g_installed;
}

bool sqliteFileLocksInstalled()
{
    return g_installed;
}

void useSqliteDefaultFileLocks()
{
    std::call_once(g_installOnce, [] {});
    if (sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr); vfs && vfs->xSetSystemCall)
        vfs->xSetSystemCall(vfs, nullptr, nullptr);
    g_installed = false;
}

#else

bool installSqliteFileLocks()
{
    return false;
}

bool sqliteFileLocksInstalled()
{
    return false;
}

void useSqliteDefaultFileLocks() {}

#endif

} // namespace velmora
