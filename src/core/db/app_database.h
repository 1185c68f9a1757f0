#pragma once

// The one database object of the program. Its descriptors (`products()`, `syncQueue()`, …) come
// from the generated base; the tables themselves are described in core/db/tables/*.table.

#include "core/db/database.h"
#include "core/db/migration_hooks.h"
#include "core/db/stock_in_flight.h"
#include "core/db/tables/app_database_base.h"
#include "core/platform/provider_scope.h"

#include <memory>

namespace velmora {

class AppDatabase final : public AppDatabaseBase {
public:
    static constexpr int kSchemaVersion = 59;
    // Earlier builds labelled files of version 55 as 56 (for the variants' search index, which
    // every open now makes where it is missing). Such a file is older than this schema and runs
    // the steps after 56; no later label holds this schema.
    static constexpr int kSameSchemaUpTo = kSchemaVersion;

    // Builds no descriptor and opens nothing.
    explicit AppDatabase(std::shared_ptr<DatabaseConnection> connection);

    int schemaVersion() const override { return kSchemaVersion; }
    // The sales of this database on their way to the server (see StockInFlight).
    StockInFlight &stockInFlight() { return _stockInFlight; }
    int sameSchemaUpTo() const override { return kSameSchemaUpTo; }
    // The typed tables in creation order: a new database creates them first of all.
    static std::vector<const TableSchema *> allSchemaEntities();

protected:
    // A new file: every typed table, then the creation steps registered with MigrationHooks. An
    // older file: the registered upgrade steps. Every file, at every open: the open steps.
    MigrationStrategy buildMigration() override;

private:
    StockInFlight _stockInFlight;
};

// "velmora_pos.db" in the application data folder (DatabaseLocation); the local backup copies and
// replaces this file.
QString appDatabaseFilePath();

// A lazy connection to that file: nothing happens until the first statement.
std::shared_ptr<DatabaseConnection> openAppDatabaseConnection();

// The database object of the scope; disposing it closes the database (errors are ignored). A
// restore closes it, replaces the file and invalidates this provider, so the next read builds a new
// object over a new connection.
inline const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider{
    "appDatabaseProvider", [](Ref &ref) {
        auto db = std::make_shared<AppDatabase>(openAppDatabaseConnection());
        std::weak_ptr<AppDatabase> weak = db;
        ref.onDispose([weak] {
            if (auto d = weak.lock())
                d->closeInBackground();
        });
        return db;
    }};

} // namespace velmora
