#pragma once

// A database file as the program's migration makes it, made once per test run: a test case that
// only needs the tables starts from a copy instead of creating every table anew, which costs far more
// than most tests that use them. The copy is the file the migration wrote, byte for byte, so the
// schema a test sees is the one a new file gets.
//
// Under ctest the file is made once for each test executable, by a test that runs before that
// executable's others (`<executable> --make-migrated-database <path>`), and VELMORA_TEST_MIGRATED_DATABASE
// names it: making it in every test process cost more than many of those tests. Run by hand, without
// that variable, an executable makes its own the first time a test asks for it.
//
//     void init()
//     {
//         _env = std::make_unique<test::TestEnvironment>();
//         QVERIFY(test::copyMigratedDatabase());
//         _scope = std::make_unique<ProviderScope>();
//         _db = _scope->read(appDatabaseProvider);
//     }
//
// Tests of the opening itself (a new file made at the first statement, creation steps run, an
// upgrade) must not use it: their file already exists and is at the current version.

#include "core/db/app_database.h"
#include "support/test_registry.h"

#include <QString>

namespace velmora::test {

// The path of the made file: the one VELMORA_TEST_MIGRATED_DATABASE names, or else one made at the
// first call in a folder removed when the executable ends. Empty when it could not be made or the
// named file is missing, with the reason logged. Call it from a test function or init(): making the
// file runs the event loop.
QString migratedDatabaseTemplate();

// Copies the made file to the path (by default the program's database file of the current test
// environment), making its folder and replacing a file already there. False, with the reason
// logged, when the file could not be made or copied.
bool copyMigratedDatabase(const QString &path = appDatabaseFilePath());

} // namespace velmora::test
