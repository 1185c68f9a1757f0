#pragma once

// Result rows as they come back from the database thread, and the conversions that turn their raw
// values into field values.

#include "core/db/database_error.h"
#include "core/db/sql_value.h"
#include "core/db/table_schema.h"

#include <QAnyStringView>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmora {

class SqliteSession;

// The column names of one result, shared by all its rows.
class ResultColumns {
public:
    explicit ResultColumns(QStringList names);

    const QStringList &names() const { return _names; }
    int indexOf(QStringView name) const;
    // For each column of a table, its position in this result (-1 when missing); worked out once per
    // result and table prefix, since every row of the result asks the same.
    const std::vector<int> &positionsFor(const TableSchema &schema, QStringView prefix) const;

private:
    struct Positions {
        const TableSchema *schema;
        std::vector<int> at;
    };
    QStringList _names;
    QHash<QString, int> _index;
    mutable std::mutex _mutex;
    mutable QHash<QPair<const TableSchema *, QString>, std::shared_ptr<const Positions>> _positions;
    // The positions of a table read without a prefix that were asked for last: every row of a plain
    // select asks for the same, and finds them here without the lock. Entries are never removed.
    mutable std::atomic<const Positions *> _lastPlain{nullptr};
};

// Reads a raw value as a field type; nullopt for NULL. Throws RowReadException when the value
// cannot be converted (text that is no number in a number column).
template <typename T> std::optional<T> convertSqlValue(const SqlValue &value, QAnyStringView column);
template <> std::optional<QString> convertSqlValue<QString>(const SqlValue &value, QAnyStringView column);
template <> std::optional<qint64> convertSqlValue<qint64>(const SqlValue &value, QAnyStringView column);
template <> std::optional<int> convertSqlValue<int>(const SqlValue &value, QAnyStringView column);
template <> std::optional<double> convertSqlValue<double>(const SqlValue &value, QAnyStringView column);
template <> std::optional<bool> convertSqlValue<bool>(const SqlValue &value, QAnyStringView column);
template <> std::optional<QDateTime> convertSqlValue<QDateTime>(const SqlValue &value, QAnyStringView column);
template <> std::optional<QByteArray> convertSqlValue<QByteArray>(const SqlValue &value, QAnyStringView column);

// One result row: read a value by its result column name.
class QueryRow {
public:
    QueryRow() = default;
    QueryRow(std::shared_ptr<const ResultColumns> columns, std::vector<SqlValue> values)
        : _columns(std::move(columns)), _values(std::move(values))
    {
    }

    const QStringList &columnNames() const;
    bool contains(QStringView name) const { return _columns && _columns->indexOf(name) >= 0; }
    // NULL when the column is missing.
    const SqlValue &value(QStringView name) const;
    const SqlValue &at(int index) const { return _values[size_t(index)]; }
    int size() const { return int(_values.size()); }
    const ResultColumns *columns() const { return _columns.get(); }

    // A missing column or NULL throws; use readNullable for columns that may hold NULL.
    template <typename T> T read(QStringView name) const
    {
        auto v = readNullable<T>(name);
        if (!v)
            throw RowReadException(QStringLiteral("Column ") + name.toString() + QStringLiteral(" holds NULL or is missing"));
        return *v;
    }
    template <typename T> std::optional<T> readNullable(QStringView name) const
    {
        return convertSqlValue<T>(value(name), name);
    }

    QVariantMap toVariantMap() const;

private:
    friend class SqliteSession; // reads rows in place
    std::shared_ptr<const ResultColumns> _columns;
    std::vector<SqlValue> _values;
};

// Reads the columns of one table out of a result row, by the SQL name or, in a join, by the table
// prefix, a dot and the SQL name. The generated row readers are built on it.
class RowReader {
public:
    RowReader(const QueryRow &row, const TableSchema &schema, QStringView prefix);

    template <typename T> T get(int column) const
    {
        auto v = getOptional<T>(column);
        if (!v)
            missing(column);
        return *v;
    }
    template <typename T> std::optional<T> getOptional(int column) const
    {
        const int at = (*_positions)[size_t(column)];
        if (at < 0)
            return std::nullopt;
        return convertSqlValue<T>(_row.at(at), QLatin1String(_schema.columns[size_t(column)].sqlName));
    }
    // True when every column of the table is NULL or missing (a left join that found nothing).
    bool allNull() const;

private:
    [[noreturn]] void missing(int column) const;
    const QueryRow &_row;
    const TableSchema &_schema;
    const std::vector<int> *_positions;
};

} // namespace velmora
