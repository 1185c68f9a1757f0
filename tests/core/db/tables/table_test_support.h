#pragma once

// Helpers of the typed-table tests: the SQL-only parts of a description applied the way the
// creation of a new file applies them, the read-back of a row's JSON with its "now" columns checked,
// and the table's SQL column names.

#include "../database_test_support.h"
#include "core/db/app_database.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QStringList>

namespace velmora::test {

// "CREATE [UNIQUE] INDEX IF NOT EXISTS name ON …" from a description's index entry.
inline QString sqlOnlyIndexStatement(const SqlOnlyPart &index)
{
    QString definition = QString::fromUtf8(index.definition);
    const QString unique = QStringLiteral("UNIQUE ");
    const bool isUnique = definition.startsWith(unique);
    if (isUnique)
        definition = definition.mid(unique.size());
    return QStringLiteral("CREATE ") + (isUnique ? unique : QString()) + QStringLiteral("INDEX IF NOT EXISTS ")
        + QString::fromUtf8(index.name) + QLatin1Char(' ') + definition;
}

// The SQL column names of a table in declaration order.
inline QStringList sqlColumnNames(AppDatabase &db, const QString &table)
{
    QStringList names;
    auto query = db.customSelect(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    for (const QueryRow &row : result(query.get()))
        names << row.read<QString>(u"name");
    return names;
}

// Adds the table's SQL-only columns that it lacks (the creation steps of a new file may have added
// them already), then makes its SQL-only indexes (an index may cover such a column). A definition
// that is not valid SQL fails the test function with SQLite's text.
inline void applySqlOnlyParts(AppDatabase &db, const TableSchema &table)
{
    const QStringList present = sqlColumnNames(db, table.name());
    for (const SqlOnlyPart &column : table.sqlOnlyColumns) {
        if (present.contains(QString::fromUtf8(column.name)))
            continue;
        const QString sql = QStringLiteral("ALTER TABLE ") + table.name() + QStringLiteral(" ADD COLUMN ")
            + QString::fromUtf8(column.name) + QLatin1Char(' ') + QString::fromUtf8(column.definition);
        finish(db.customStatement(sql));
    }
    for (const SqlOnlyPart &index : table.sqlOnlyIndexes)
        finish(db.customStatement(sqlOnlyIndexStatement(index)));
}

inline const SqlOnlyPart *findSqlOnlyIndex(const TableSchema &table, QStringView name)
{
    for (const SqlOnlyPart &index : table.sqlOnlyIndexes)
        if (QString::fromUtf8(index.name) == name)
            return &index;
    return nullptr;
}

// The names of the indexes SQLite holds for a table, sorted (its automatic ones left out).
inline QStringList indexNames(AppDatabase &db, const QString &table)
{
    QStringList names;
    auto query = db.customSelect(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL ORDER BY name"),
        {table});
    for (const QueryRow &row : result(query.get()))
        names << row.read<QString>(u"name");
    return names;
}

// serverId → server_id: the SQL name a field's default name comes from.
inline QString snakeCase(const QString &field)
{
    QString out;
    for (const QChar c : field) {
        if (c.isUpper())
            out += QLatin1Char('_') + c.toLower();
        else
            out += c;
    }
    return out;
}

// The JSON text of a row read back, where every key the expected JSON gives as "NOW" holds a whole
// second between before and after (in milliseconds, as the JSON form writes date-times) and is
// then written "NOW" too, so that one comparison shows every difference.
inline QString jsonWithNow(Json actual, const Json &expected, qint64 beforeSecs, qint64 afterSecs)
{
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!it.value().is_string() || it.value().get<std::string>() != "NOW" || !actual.contains(it.key()))
            continue;
        const Json &value = actual[it.key()];
        if (!value.is_number_integer())
            continue;
        const qint64 ms = value.get<qint64>();
        if (ms % 1000 == 0 && ms / 1000 >= beforeSecs && ms / 1000 <= afterSecs)
            actual[it.key()] = "NOW";
    }
    return toJsonText(actual);
}

} // namespace velmora::test
