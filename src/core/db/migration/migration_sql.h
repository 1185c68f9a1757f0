#pragma once

// The small vocabulary the schema steps are written in: statements that may fail and be ignored,
// checks of what the file already has, columns added only when they are missing, and the typed
// create of a table by its SQL name. Every table and column name passed here comes from the fixed
// lists of the steps; values are always bound.

#include "core/db/connection.h"

#include <QString>
#include <QStringList>

namespace velmora {

// A column as a step adds it: its name and the definition written after the name.
struct ColumnDef {
    const char *name;
    const char *definition;
};

class MigrationSql {
public:
    explicit MigrationSql(Migrator &migrator) : _m(migrator) {}

    Migrator &migrator() { return _m; }

    // Unguarded: a failure throws and so ends the step.
    void execute(const QString &sql, const SqlArgs &args = {});
    // Guarded: a failure is swallowed and reported as false.
    bool tryExecute(const QString &sql, const SqlArgs &args = {});
    std::vector<QueryRow> select(const QString &sql, const SqlArgs &args = {});

    bool tableExists(const QString &table);
    // The column names of a table in order; empty when the table does not exist.
    QStringList columns(const QString &table);
    bool hasColumn(const QString &table, const QString &column);
    // Adds the column unless the table already has it. True when the table has the column
    // afterwards; false when the table is missing or the statement failed (nothing is thrown).
    bool addColumn(const QString &table, const QString &column, const QString &definition);
    bool addColumn(const QString &table, const ColumnDef &def) { return addColumn(table, QString::fromUtf8(def.name), QString::fromUtf8(def.definition)); }
    // Unguarded: throws when the column cannot be added (a missing table, a full disk).
    void addColumnOrThrow(const QString &table, const QString &column, const QString &definition);
    // True when this call added the column (false when it was there already or could not be added).
    bool addedColumn(const QString &table, const QString &column, const QString &definition);

    // The typed create statement of a registered table (CREATE TABLE IF NOT EXISTS), unguarded:
    // a table the program does not know is a failure too.
    void createTypedTable(const QString &table);
    bool tryCreateTypedTable(const QString &table);

private:
    Migrator &_m;
};

} // namespace velmora
