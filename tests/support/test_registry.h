#pragma once

// The registry of an area's test classes (see test_main.h); it names no Qt type, so the executable's
// main compiles in a moment.

namespace velmora::test {

using TestRunner = int (*)(int argc, char *argv[]);

struct TestRegistration {
    TestRegistration(const char *name, TestRunner run);
};

// What main() of an area's executable does: runs the class named by argv[1] with the remaining
// arguments; "--list" names every class; "--make-migrated-database <path>" makes the database file
// the executable's tests copy (makeMigratedDatabaseMain, tests/support/migrated_database.h).
int runRegisteredTest(int argc, char *argv[]);

// What `<executable> --make-migrated-database <path>` runs: makes the file at the path, replacing
// one there only once the new one is whole. 0 when it was made; otherwise the reason is printed.
int makeMigratedDatabaseMain(int argc, char *argv[]);

} // namespace velmora::test
