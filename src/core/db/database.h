#pragma once

// A database object: one lazy connection, the operations of QueryExecutor, and one descriptor per
// typed table, each made on its first use.

#include "core/db/connection.h"
#include "core/db/query_executor.h"
#include "core/db/table_info.h"

#include <QCoroTask>

#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>

namespace velmora {

class Database : public QueryExecutor {
public:
    explicit Database(std::shared_ptr<DatabaseConnection> connection);
    virtual ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The version the file is brought to when it opens (its user_version).
    virtual int schemaVersion() const = 0;
    // The highest label a file of this same schema may carry (see OpenPlan::sameSchemaUpTo).
    virtual int sameSchemaUpTo() const { return schemaVersion(); }
    // Built once, on first need.
    const MigrationStrategy &migration();

    // The descriptor of a table of this database, made on first use and kept for the object's life.
    template <typename Table> Table &table()
    {
        auto it = _tables.find(std::type_index(typeid(Table)));
        if (it == _tables.end())
            it = _tables.emplace(std::type_index(typeid(Table)), std::make_unique<Table>(this)).first;
        return static_cast<Table &>(*it->second);
    }

    // Ends the watched queries, lets queued statements finish (an opening file finishes opening)
    // and closes the file. Later statements fail. Never throws.
    QCoro::Task<void> close();
    // The same without waiting, for a synchronous dispose.
    void closeInBackground();
    bool isClosed() const { return connection()->isClosing(); }
    const std::shared_ptr<DatabaseConnection> &connection() const { return _handle.connection; }

protected:
    virtual MigrationStrategy buildMigration() = 0;

private:
    std::optional<MigrationStrategy> _migration;
    std::unordered_map<std::type_index, std::unique_ptr<TableInfo>> _tables;
};

} // namespace velmora
