#include "core/db/migration/migration_sql.h"

#include "core/db/database_error.h"
#include "core/db/table_schema.h"

namespace velmora {

void MigrationSql::execute(const QString &sql, const SqlArgs &args)
{
    _m.execute(sql, args);
}

bool MigrationSql::tryExecute(const QString &sql, const SqlArgs &args)
{
    return _m.tryExecute(sql, args);
}

std::vector<QueryRow> MigrationSql::select(const QString &sql, const SqlArgs &args)
{
    return _m.select(sql, args);
}

bool MigrationSql::tableExists(const QString &table)
{
    try {
        // The type filter keeps an index, view or trigger of that name from counting as the table.
        // A virtual table does count, and the search index steps rely on that.
        const auto rows = _m.select(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
        return !rows.empty();
    } catch (const std::exception &) {
        return false;
    }
}

QStringList MigrationSql::columns(const QString &table)
{
    QStringList out;
    try {
        // The table-valued form takes the name as a bound value.
        for (const auto &row : _m.select(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
            out << row.read<QString>(u"name");
    } catch (const std::exception &) {
        out.clear();
    }
    return out;
}

bool MigrationSql::hasColumn(const QString &table, const QString &column)
{
    // The comparison is case-sensitive, unlike SQLite's own column names, so pass the name as the
    // table declares it.
    return columns(table).contains(column);
}

bool MigrationSql::addColumn(const QString &table, const QString &column, const QString &definition)
{
    const QStringList present = columns(table);
    // SQLite has no table without columns, so an empty list means that the table is missing or
    // could not be read.
    if (present.isEmpty())
        return false;
    if (present.contains(column))
        return true;
    return _m.tryExecute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
}

bool MigrationSql::addedColumn(const QString &table, const QString &column, const QString &definition)
{
    const QStringList present = columns(table);
    if (present.isEmpty() || present.contains(column))
        return false;
    return _m.tryExecute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
}

void MigrationSql::addColumnOrThrow(const QString &table, const QString &column, const QString &definition)
{
    if (hasColumn(table, column))
        return;
    // A missing table fails here with SQLite's own message.
    _m.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
}

void MigrationSql::createTypedTable(const QString &table)
{
    for (const TableSchema *schema : SchemaRegistry::tables()) {
        if (schema->name() == table) {
            _m.createTable(*schema);
            return;
        }
    }
    throw DatabaseException(QStringLiteral("The program has no typed table %1 to create").arg(table));
}

bool MigrationSql::tryCreateTypedTable(const QString &table)
{
    try {
        createTypedTable(table);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace velmora
