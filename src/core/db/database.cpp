#include "core/db/database.h"

namespace velmora {

Database::Database(std::shared_ptr<DatabaseConnection> connection)
    : QueryExecutor(detail::ExecutorHandle{std::move(connection), nullptr})
{
    // Asked when the first statement opens the file, by which time the subclass is complete.
    _handle.connection->setOpenPlan([this] { return OpenPlan{schemaVersion(), migration(), sameSchemaUpTo()}; });
}

Database::~Database()
{
    _handle.connection->setOpenPlan({});
    _handle.connection->requestClose();
}

const MigrationStrategy &Database::migration()
{
    if (!_migration)
        _migration = buildMigration();
    return *_migration;
}

QCoro::Task<void> Database::close()
{
    return DatabaseConnection::close(_handle.connection);
}

void Database::closeInBackground()
{
    _handle.connection->requestClose();
}

} // namespace velmora
