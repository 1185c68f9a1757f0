/*
 * Runs one test class per process: static TestRegistration objects fill a name-to-runner map
 * before main() starts, and runRegisteredTest looks up argv[1] in it and returns the runner's
 * result.
 */
#include "support/test_registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace velmora::test {
namespace {

// A function-local static is built on first use, so registrations from other source files work
// whatever order their statics are initialised in.
std::map<std::string, TestRunner> &registry()
{
    static std::map<std::string, TestRunner> runners;
    return runners;
}

} // namespace

TestRegistration::TestRegistration(const char *name, TestRunner run)
{
    if (!registry().emplace(name, run).second) {
        std::fprintf(stderr, "test_main: the test class %s is registered twice\n", name);
        std::abort();
    }
}

int runRegisteredTest(int argc, char *argv[])
{
    if (argc < 2 || std::strcmp(argv[1], "--list") == 0) {
        for (const auto &[name, run] : registry())
            std::printf("%s\n", name.c_str());
        // A missing class name prints the same list but exits with 2, so it does not pass for a
        // successful run.
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--make-migrated-database") == 0)
        return makeMigratedDatabaseMain(argc, argv);
    const auto it = registry().find(argv[1]);
    if (it == registry().end()) {
        std::fprintf(stderr, "test_main: no test class %s here; --list names them\n", argv[1]);
        return 2;
    }
    // The class runs as if it were the program: its own name and options follow argv[0].
    argv[1] = argv[0];
    // For example, "prog Foo -v2" (argc 3) reaches the runner as "prog -v2" (argc 2).
    return it->second(argc - 1, argv + 1);
}

} // namespace velmora::test

int main(int argc, char *argv[])
{
    return velmora::test::runRegisteredTest(argc, argv);
}
