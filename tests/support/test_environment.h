#pragma once

#include "core/platform/preference_store.h"
#include "core/platform/secure_storage.h"

#include <QTemporaryDir>

namespace velmora::test {

// Points the preference store, secure storage, documents, temporary and application data folders
// at a fresh temporary directory for the life of the object.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return _dir.path(); }
    QString documentsDir() const;
    PreferenceStore &preferences() const;
    MemorySecureStorage &secureStorage() const { return *_secure; }

private:
    QTemporaryDir _dir;
    MemorySecureStorage *_secure = nullptr;
};

} // namespace velmora::test
