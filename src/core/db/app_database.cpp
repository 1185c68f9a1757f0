/*
 * Joins the schema registry and the migration hooks into the strategy that runs when the database
 * file is opened, and supplies the lazy connection to that file.
 */
#include "core/db/app_database.h"

#include "core/db/database_location.h"

namespace velmora {

AppDatabase::AppDatabase(std::shared_ptr<DatabaseConnection> connection) : AppDatabaseBase(std::move(connection)) {}

std::vector<const TableSchema *> AppDatabase::allSchemaEntities()
{
    return SchemaRegistry::tables();
}

MigrationStrategy AppDatabase::buildMigration()
{
    MigrationStrategy strategy;
    strategy.onCreate = [](Migrator &m) {
        // One transaction makes creation all or nothing, so a step that throws leaves no half-made
        // schema behind.
        m.execute(QStringLiteral("BEGIN"));
        try {
            m.createAllTables();
            for (const auto &step : MigrationHooks::createSteps())
                step(m);
            m.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            // tryExecute does not throw, so a failed rollback cannot hide the original error.
            m.tryExecute(QStringLiteral("ROLLBACK"));
            throw;
        }
    };
    strategy.onUpgrade = [](Migrator &m, int from, int to) {
        // Each step receives both versions, whatever the file's age.
        for (const auto &step : MigrationHooks::upgradeSteps())
            step(m, from, to);
    };
    strategy.onOpen = [](Migrator &m) {
        for (const auto &step : MigrationHooks::openSteps())
            step(m);
    };
    return strategy;
}

QString appDatabaseFilePath()
{
    return DatabaseLocation::filePath();
}

std::shared_ptr<DatabaseConnection> openAppDatabaseConnection()
{
    // Passes the function itself, so the path is resolved when the thread starts.
    return DatabaseConnection::lazy(&appDatabaseFilePath);
}

} // namespace velmora
