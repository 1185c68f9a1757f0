#pragma once

// Helpers of the database tests: run a task to its end (QCoro::waitFor never returns from a task
// that throws, so failures are caught first), and open a file without any schema handling to look
// at it.

#include "core/db/app_database.h"
#include "core/db/database.h"
#include "core/platform/json.h"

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

// A file holding only the given typed tables, with the SQL-only columns and indexes their
// descriptions give: much quicker to open than the program's file, for tests of the typed layer
// itself.
class TablesDatabase final : public Database {
public:
    TablesDatabase(const QString &path, std::vector<const TableSchema *> tables)
        : Database(DatabaseConnection::lazy([path] { return path; })), _tables(std::move(tables))
    {
    }
    int schemaVersion() const override { return 1; }

protected:
    MigrationStrategy buildMigration() override
    {
        MigrationStrategy strategy;
        strategy.onCreate = [tables = _tables](Migrator &m) {
            for (const TableSchema *table : tables) {
                m.createTable(*table);
                for (const SqlOnlyPart &column : table->sqlOnlyColumns)
                    m.execute(QStringLiteral("ALTER TABLE ") + table->name() + QStringLiteral(" ADD COLUMN ")
                              + QString::fromUtf8(column.name) + QLatin1Char(' ') + QString::fromUtf8(column.definition));
                for (const SqlOnlyPart &index : table->sqlOnlyIndexes) {
                    QString definition = QString::fromUtf8(index.definition);
                    const bool unique = definition.startsWith(QStringLiteral("UNIQUE "));
                    if (unique)
                        definition = definition.mid(7);
                    m.execute(QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString())
                              + QStringLiteral("INDEX IF NOT EXISTS ") + QString::fromUtf8(index.name) + QLatin1Char(' ')
                              + definition);
                }
            }
        };
        return strategy;
    }

private:
    std::vector<const TableSchema *> _tables;
};

// A payload's members whatever their order, as text (the keys sorted at every level): for a
// comparison of what a payload carries, where the order its builder wrote the members in means
// nothing to the server.
inline QString membersOf(const Json &payload)
{
    return QString::fromStdString(nlohmann::json::parse(payload.dump()).dump());
}
inline QString membersOf(const QString &payloadText)
{
    const std::optional<Json> parsed = parseJson(payloadText);
    return parsed ? membersOf(*parsed) : payloadText;
}

} // namespace velmora::test
