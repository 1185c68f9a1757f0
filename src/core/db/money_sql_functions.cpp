/*
 * Gives SQL statements on one SQLite connection money arithmetic with integer minor units as the
 * result. Each function checks its scale, reads the numbers as doubles and leaves the calculation
 * to Money. Registration belongs to the connection, so each one that uses these functions needs
 * it.
 */
#include "core/db/money_sql_functions.h"

#include "core/utils/money.h"

#include <sqlite3.h>

#include <exception>

namespace velmora {

namespace {

double realArgument(sqlite3_value *value)
{
    // A NULL amount or factor counts as zero, so the result is a number and not NULL.
    return sqlite3_value_type(value) == SQLITE_NULL ? 0.0 : sqlite3_value_double(value);
}

// A scale outside what money holds is the caller's slip: the statement fails rather than guess.
bool scaleArgument(sqlite3_context *context, sqlite3_value *value, int *scale)
{
    const sqlite3_int64 s = sqlite3_value_int64(value);
    // Checked in 64 bits before narrowing: 4294967298 would otherwise become 2. A real 2.0 or text
    // '2' fails on type.
    if (sqlite3_value_type(value) != SQLITE_INTEGER || s < 0 || s > Money::kMaxScale) {
        sqlite3_result_error(context, "money: scale out of range", -1);
        return false;
    }
    *scale = int(s);
    return true;
}

template <typename Make> void resultMinor(sqlite3_context *context, Make make)
{
    // Callers pass a lambda so that Money's work happens inside this try; an exception must not
    // unwind through SQLite's C code.
    try {
        sqlite3_result_int64(context, make().minorUnits());
    } catch (const std::exception &e) {
        sqlite3_result_error(context, e.what(), -1);
    }
}

void moneyMinor(sqlite3_context *context, int, sqlite3_value **argv)
{
    int scale = 0;
    if (!scaleArgument(context, argv[1], &scale))
        return;
    const double amount = realArgument(argv[0]);
    resultMinor(context, [&] { return Money::fromDouble(amount, scale); });
}

void moneyTimesMinor(sqlite3_context *context, int, sqlite3_value **argv)
{
    int scale = 0;
    if (!scaleArgument(context, argv[2], &scale))
        return;
    const double amount = realArgument(argv[0]);
    const double factor = realArgument(argv[1]);
    resultMinor(context, [&] { return Money::fromDouble(amount, scale).times(factor); });
}

} // namespace

void registerMoneySqlFunctions(sqlite3 *db)
{
    // Deterministic holds only while results depend on the arguments alone.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(db, "money_minor", 2, flags, nullptr, &moneyMinor, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "money_times_minor", 3, flags, nullptr, &moneyTimesMinor, nullptr, nullptr, nullptr);
}

} // namespace velmora
