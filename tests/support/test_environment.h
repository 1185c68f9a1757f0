#pragma once

#include "core/platform/preference_store.h"
#include "core/platform/secure_storage.h"

#include <QTemporaryDir>

namespace velmora::test {

// Points the preference store, secure storage, documents, temporary and application data folders
// at a fresh temporary directory for the life of the object.
class TestEnvironment {
public:
    enum class Database {
        None,         // the program builds it when it first opens it
        FromTemplate, // startDatabaseFromTemplate() at once
    };

    explicit TestEnvironment(Database database = Database::None);
    ~TestEnvironment();

    QString root() const { return _dir.path(); }
    QString documentsDir() const;
    PreferenceStore &preferences() const;
    MemorySecureStorage &secureStorage() const { return *_secure; }

    // Puts a copy of a database file as a fresh install makes it where the program's database
    // lives, so that the next scope opens it instead of building every table anew (which costs far
    // more than most tests that use them). The first call of a test program makes the file, once.
    // Call it before anything opens the database.
    void startDatabaseFromTemplate() const;

private:
    QTemporaryDir _dir;
    MemorySecureStorage *_secure = nullptr;
};

} // namespace velmora::test
