#include "core/db/app_database.h"

#include "core/platform/app_paths.h"

#include <QDir>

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
        m.execute(QStringLiteral("BEGIN"));
        try {
            m.createAllTables();
            for (const auto &step : MigrationHooks::createSteps())
                step(m);
            m.execute(QStringLiteral("COMMIT"));
        } catch (...) {
            m.tryExecute(QStringLiteral("ROLLBACK"));
            throw;
        }
    };
    strategy.onUpgrade = [](Migrator &m, int from, int to) {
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
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("velmora_pos.db"));
}

std::shared_ptr<DatabaseConnection> openAppDatabaseConnection()
{
    return DatabaseConnection::lazy(&appDatabaseFilePath);
}

} // namespace velmora
