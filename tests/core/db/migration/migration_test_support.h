#pragma once

// Helpers of the schema tests: run code with a migrator on any file, and read what a file holds.

#include "../database_test_support.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace velmora::test {

// Opens a file and runs `work` with a migrator while it opens, as the program's own steps run. The
// file's version goes up by one, so the work runs every time.
class MigratorDatabase final : public Database {
public:
    MigratorDatabase(const QString &path, int currentVersion, std::function<void(Migrator &)> work)
        : Database(DatabaseConnection::lazy([path] { return path; })), _target(currentVersion + 1), _work(std::move(work))
    {
    }
    int schemaVersion() const override { return _target; }

protected:
    MigrationStrategy buildMigration() override
    {
        MigrationStrategy strategy;
        strategy.onCreate = [this](Migrator &m) { _work(m); };
        strategy.onUpgrade = [this](Migrator &m, int, int) { _work(m); };
        return strategy;
    }

private:
    int _target;
    std::function<void(Migrator &)> _work;
};

// Runs `work` with a migrator on the file; a failure is rethrown.
inline void withMigrator(const QString &path, std::function<void(Migrator &)> work)
{
    int version = 0;
    {
        RawDatabase raw(path);
        version = raw.userVersion();
        finish(raw.close());
    }
    MigratorDatabase db(path, version, std::move(work));
    result(db.customSelect(QStringLiteral("SELECT 1")).get());
    finish(db.close());
}

// One value of a one-row, one-column query, as text ("NULL" for NULL).
inline QString scalar(Database &db, const QString &sql, const SqlArgs &args = {})
{
    const auto rows = result(db.customSelect(sql, args).get());
    if (rows.empty())
        return QStringLiteral("<no row>");
    const SqlValue &v = rows.front().at(0);
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.isInteger())
        return QString::number(v.integer());
    if (v.isReal())
        return QString::number(v.real());
    if (v.isText())
        return v.text();
    return QStringLiteral("<blob>");
}

inline QStringList columnNames(Database &db, const QString &table)
{
    QStringList out;
    for (const auto &row : result(db.customSelect(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}).get()))
        out << row.read<QString>(u"name");
    return out;
}

// name -> "type|notnull|default|pk" of every column, in order.
inline QStringList columnLayout(Database &db, const QString &table)
{
    QStringList out;
    for (const auto &row : result(db.customSelect(QStringLiteral("SELECT name, type, \"notnull\" AS nn, dflt_value, pk FROM "
                                                                 "pragma_table_info(?) ORDER BY cid"),
                                                  {table})
                                      .get())) {
        const auto dflt = row.readNullable<QString>(u"dflt_value");
        out << QStringLiteral("%1 %2%3%4%5")
                   .arg(row.read<QString>(u"name"), row.read<QString>(u"type"),
                        row.read<qint64>(u"nn") ? QStringLiteral(" NOT NULL") : QString(),
                        dflt ? QStringLiteral(" DEFAULT ") + *dflt : QString(),
                        row.read<qint64>(u"pk") ? QStringLiteral(" PK") : QString());
    }
    return out;
}

inline QStringList objectNames(Database &db, const QString &type)
{
    QStringList out;
    for (const auto &row : result(db.customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT "
                                                                 "LIKE 'sqlite_%' ORDER BY name"),
                                                  {type})
                                      .get()))
        out << row.read<QString>(u"name");
    return out;
}

// Every index the file's own statements made, as "name table UNIQUE|- PARTIAL|- (columns)", sorted.
inline QStringList indexDescriptions(Database &db)
{
    QStringList out;
    const auto indexes = result(
        db.customSelect(QStringLiteral("SELECT m.name AS name, m.tbl_name AS tbl, l.\"unique\" AS u, l.partial AS p FROM "
                                       "sqlite_master m JOIN pragma_index_list(m.tbl_name) l ON l.name = m.name WHERE "
                                       "m.type = 'index' AND m.name NOT LIKE 'sqlite_%'"))
            .get());
    for (const auto &row : indexes) {
        const QString name = row.read<QString>(u"name");
        QStringList columns;
        for (const auto &c : result(db.customSelect(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {name}).get()))
            columns << c.read<QString>(u"name");
        out << QStringLiteral("%1 %2 %3 %4 (%5)")
                   .arg(name, row.read<QString>(u"tbl"),
                        row.read<qint64>(u"u") ? QStringLiteral("UNIQUE") : QStringLiteral("-"),
                        row.read<qint64>(u"p") ? QStringLiteral("PARTIAL") : QStringLiteral("-"),
                        columns.join(QLatin1Char(',')));
    }
    out.sort();
    return out;
}

// The whole schema as text, to compare two states of a file.
inline QStringList schemaSnapshot(Database &db)
{
    QStringList out;
    for (const auto &row :
         result(db.customSelect(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name")).get()))
        out << row.read<QString>(u"type") + QLatin1Char(' ') + row.read<QString>(u"name") + QLatin1Char(' ')
                   + row.readNullable<QString>(u"sql").value_or(QString());
    return out;
}

} // namespace velmora::test
