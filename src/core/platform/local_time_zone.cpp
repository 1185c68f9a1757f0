#include <QtGlobal>

namespace {

// Every date-time column a list maps is converted to local time. With TZ unset, the C library
// looks at /etc/localtime again for each conversion Qt asks it for, which made a conversion cost
// about seven times what it costs once TZ names that same file: a screen of a thousand rows spent
// a third of its opening there. Naming the file keeps the system's zone, read once; a change of
// the system's zone while the program runs is then seen at its next start. A TZ the user or a test
// set is left as it is. This runs when the library loads, before any date-time is made.
#if defined(Q_OS_LINUX)
const bool localTimeZoneNamed = [] {
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", ":/etc/localtime");
    return true;
}();
#endif

} // namespace
