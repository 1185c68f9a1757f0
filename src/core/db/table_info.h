#pragma once

// The base of every generated table descriptor (`ProductsTable` and the like): the database it
// belongs to and the table's description. The generated class adds one typed column per column,
// the row reader and the integrity check.

#include "core/db/table_schema.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velmora {

class Database;

class TableInfo {
public:
    TableInfo(Database *attachedDatabase, const TableSchema &schema)
        : _attachedDatabase(attachedDatabase), _schema(&schema)
    {
    }
    virtual ~TableInfo() = default;
    TableInfo(const TableInfo &) = delete;
    TableInfo &operator=(const TableInfo &) = delete;

    Database *attachedDatabase() const { return _attachedDatabase; }
    const TableSchema &schema() const { return *_schema; }
    QString tableName() const { return _schema->name(); }
    // The column definitions in declaration order.
    std::vector<const ColumnSchema *> columnList() const;
    QStringList primaryKey() const { return _schema->primaryKey(); }
    QString createTableStatement() const { return _schema->createTableStatement(); }

    // Two descriptors are equal when they describe the same table, whichever database holds them.
    bool operator==(const TableInfo &other) const;

private:
    Database *_attachedDatabase;
    const TableSchema *_schema;
};

size_t qHash(const TableInfo &table, size_t seed = 0);

// A table's descriptor attached to no database, for the statements a transaction or an executor
// builds on its columns: one for the whole run.
template <typename Table> const Table &tableOf()
{
    static const Table table(nullptr);
    return table;
}

} // namespace velmora
