#include "core/db/sqlite_library.h"

#include "core/db/database_error.h"

// On Windows the engine is "sqlite3.dll" shipped with the program, or else the copy that Windows
// itself ships, "winsqlite3.dll" (the same functions and, on x86-64, the same calling convention).
// The Windows build links sqlite3.dll delay-loaded (/DELAYLOAD:sqlite3.dll): this file loads the
// library in that order the first time the database thread opens a file, and the delay-load hook
// below hands the loaded module to every sqlite3_* call.
#if defined(_WIN32) && defined(_MSC_VER)

#include <windows.h>

#include <delayimp.h>

#include <atomic>
#include <string.h>

namespace {

std::atomic<HMODULE> g_sqlite{nullptr};

FARPROC WINAPI delayLoadHook(unsigned notification, PDelayLoadInfo info)
{
    if (notification == dliNotePreLoadLibrary && _stricmp(info->szDll, "sqlite3.dll") == 0)
        return reinterpret_cast<FARPROC>(g_sqlite.load());
    return nullptr;
}

} // namespace

extern "C" const PfnDliHook __pfnDliNotifyHook2 = delayLoadHook;

namespace velmora {

void ensureSqliteLibrary()
{
    if (g_sqlite.load())
        return;
    HMODULE module = LoadLibraryW(L"sqlite3.dll");
    if (!module) {
        const DWORD error = GetLastError();
        // Only a library that cannot be found or loaded falls back to the system's copy.
        if (error != ERROR_MOD_NOT_FOUND && error != ERROR_BAD_EXE_FORMAT && error != ERROR_INVALID_PARAMETER)
            throw DatabaseException(QStringLiteral("Cannot load sqlite3.dll (error %1)").arg(error));
        module = LoadLibraryW(L"winsqlite3.dll");
        if (!module)
            throw DatabaseException(QStringLiteral("Cannot load sqlite3.dll or winsqlite3.dll (error %1)").arg(GetLastError()));
    }
    g_sqlite.store(module);
}

} // namespace velmora

#else

#include "core/db/sqlite_file_locks.h"

namespace velmora {

void ensureSqliteLibrary()
{
    // Loading the library has done it already; a call here keeps it done before any open.
    installSqliteFileLocks();
}

} // namespace velmora

#endif

#include <sqlite3.h>

#include <atomic>

namespace velmora {

namespace {
std::atomic<bool> g_pretendWithoutReturning{false};
std::atomic<bool> g_pretendWithoutJson{false};
} // namespace

bool sqliteRunsReturning()
{
    return !g_pretendWithoutReturning.load(std::memory_order_relaxed) && sqlite3_libversion_number() >= 3035000;
}

void pretendSqliteWithoutReturning(bool pretend)
{
    g_pretendWithoutReturning = pretend;
}

bool sqliteRunsJson()
{
    if (g_pretendWithoutJson.load(std::memory_order_relaxed))
        return false;
    static const bool runs = sqlite3_libversion_number() >= 3038000 ? !sqlite3_compileoption_used("OMIT_JSON")
                                                                     : sqlite3_compileoption_used("ENABLE_JSON1") != 0;
    return runs;
}

void pretendSqliteWithoutJson(bool pretend)
{
    g_pretendWithoutJson = pretend;
}

} // namespace velmora
