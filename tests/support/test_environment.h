#pragma once

#include "core/platform/preference_store.h"
#include "core/platform/secure_storage.h"

#include <QTemporaryDir>

#include <memory>

namespace velmora::test {

// Points the preference store, secure storage, documents, temporary and application data folders
// at a fresh temporary directory for the life of the object.
//
// Two environments may live at once (two devices of one test): the one made last holds the
// program's globals until another is activated; each keeps its own folders, preferences and
// secure storage.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString root() const { return _dir.path(); }
    QString documentsDir() const;
    PreferenceStore &preferences() const;
    MemorySecureStorage &secureStorage() const { return *_secure; }

    // Makes this environment the one the program's globals point at (the preferences written by
    // the one before are on disk first).
    void activate();
    bool active() const;

private:
    void _apply();

    QTemporaryDir _dir;
    std::shared_ptr<MemorySecureStorage> _secure;
};

} // namespace velmora::test
