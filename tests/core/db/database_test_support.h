#pragma once

// Helpers of the database tests: run a task to its end (QCoro::waitFor never returns from a task
// that throws, so failures are caught first), and open a file without any schema handling to look
// at it.

#include "core/db/app_database.h"
#include "core/db/database.h"

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace velmora::test {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    QString message;
    bool failed() const { return bool(error); }
};

template <typename T> QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        out.value.emplace(co_await task);
    } catch (const std::exception &e) {
        out.error = std::current_exception();
        out.message = QString::fromUtf8(e.what());
    }
    co_return out;
}

inline QCoro::Task<Outcome<bool>> settle(QCoro::Task<void> task)
{
    Outcome<bool> out;
    try {
        co_await task;
        out.value = true;
    } catch (const std::exception &e) {
        out.error = std::current_exception();
        out.message = QString::fromUtf8(e.what());
    }
    co_return out;
}

// The task's outcome, failed or not.
template <typename T> auto outcome(QCoro::Task<T> task)
{
    return QCoro::waitFor(settle(std::move(task)));
}

// The task's value; a failure is rethrown, which fails the test function with its text.
template <typename T> T result(QCoro::Task<T> task)
{
    auto o = outcome(std::move(task));
    if (o.failed())
        std::rethrow_exception(o.error);
    return std::move(*o.value);
}

inline void finish(QCoro::Task<void> task)
{
    auto o = outcome(std::move(task));
    if (o.failed())
        std::rethrow_exception(o.error);
}

// Opens a file as it is: no schema version is read or written, no migration runs.
class RawDatabase final : public Database {
public:
    explicit RawDatabase(const QString &path) : Database(DatabaseConnection::lazy([path] { return path; })) {}
    int schemaVersion() const override { return 0; }

    int userVersion()
    {
        return int(result(customSelect(QStringLiteral("PRAGMA user_version;")).getSingle()).at(0).integer());
    }

protected:
    MigrationStrategy buildMigration() override { return {}; }
};

} // namespace velmora::test
