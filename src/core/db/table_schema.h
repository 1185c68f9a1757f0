#pragma once

// What a table description says about a table, as constant data the generated code fills in.
// It is immutable, so the database thread reads it freely (to create tables) while the UI thread
// builds statements from it.

#include "core/db/database_error.h"
#include "core/db/sql_value.h"

#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace velmora {

enum class StorageType { Text, Integer, Real, Boolean, DateTime };

struct ColumnSchema {
    const char *sqlName;   // server_id
    const char *fieldName; // serverId: the row's field, the JSON key, the name in failures
    StorageType type;
    bool nullable;
    const char *defaultSql; // the SQL default as written after DEFAULT, or nullptr
    bool defaultIsExpression;
    bool autoIncrement;

    bool hasDefault() const { return defaultSql != nullptr; }
    // An insert must supply the column.
    bool required() const { return !nullable && !hasDefault() && !autoIncrement; }
    QString name() const { return QString::fromUtf8(sqlName); }
    QString field() const { return QString::fromUtf8(fieldName); }
    QString sqlType() const;
    // CHECK ("flag" IN (0, 1)) for booleans, empty otherwise.
    QString checkConstraint() const;
    // "name" TYPE NULL|NOT NULL [DEFAULT …] [CHECK …] [PRIMARY KEY AUTOINCREMENT]
    QString declaration() const;
};

// A column or index that only migration SQL adds. No row or partial row carries such a column;
// the descriptor has a typed handle for each column (SqlOnlyColumn) that conditions, selects and
// writes name.
struct SqlOnlyPart {
    const char *name;
    const char *definition; // as written after the name in ALTER TABLE … ADD COLUMN, or CREATE INDEX
    // Columns only:
    const char *fieldName = nullptr;       // idempotencyKey: the handle's name in failures
    StorageType type = StorageType::Text;  // how the handle binds and reads its values
    bool nullable = true;                  // false when the definition says NOT NULL

    QString field() const { return QString::fromUtf8(fieldName ? fieldName : name); }
};

class ColumnMap;

struct TableSchema {
    const char *sqlName;
    const char *rowTypeName;
    const char *companionTypeName;
    const char *descriptorTypeName;
    int position; // place in the creation order of a new database
    std::span<const ColumnSchema> columns;
    std::span<const SqlOnlyPart> sqlOnlyColumns;
    std::span<const SqlOnlyPart> sqlOnlyIndexes;

    QString name() const { return QString::fromUtf8(sqlName); }
    int columnIndex(QStringView sqlName) const; // -1 when absent
    bool hasAutoIncrement() const;
    // A text primary key leaves SQLite's own rowid beside it; the partial row then carries it.
    bool hasRowId() const { return !hasAutoIncrement(); }
    QStringList primaryKey() const { return {QStringLiteral("id")}; }
    QString createTableStatement() const;

    // The integrity check of a partial row, in declaration order: a NULL bound to a NOT NULL
    // column fails; on insert, an absent required column fails too.
    VerificationResult validateIntegrity(const ColumnMap &columns, bool isInserting) const;

    // Statement texts built from the description; cached, so repeated writes reuse one text
    // (and so one prepared statement).
    QString selectList(QStringView aliasPrefix = {}) const;
    QString insertStatement(quint64 presentMask, quint64 sqlOnlyMask = 0) const;
    // UPDATE "t" SET <present columns> = ? WHERE "id" = ?
    QString updateByIdStatement(quint64 presentMask, quint64 sqlOnlyMask = 0) const;
    int sqlOnlyColumnIndex(QStringView sqlName) const; // -1 when absent
};

// The bound value of every present field of a partial row, in declaration order.
class ColumnMap {
public:
    explicit ColumnMap(const TableSchema *schema) : _schema(schema) { _values.reserve(schema->columns.size()); }

    // Columns are added in declaration order, the typed ones first.
    void add(int index, SqlValue value)
    {
        _mask |= quint64(1) << index;
        _values.push_back(std::move(value));
    }
    // A column that only the SQL text adds (an index into the table's sqlOnlyColumns), after every
    // typed column and in declaration order.
    void addSqlOnly(int index, SqlValue value)
    {
        _sqlOnlyMask |= quint64(1) << index;
        _values.push_back(std::move(value));
    }

    const TableSchema &schema() const { return *_schema; }
    bool empty() const { return _values.empty(); }
    int size() const { return int(_values.size()); }
    quint64 presentMask() const { return _mask; }
    quint64 sqlOnlyMask() const { return _sqlOnlyMask; }
    bool has(int index) const { return _mask & (quint64(1) << index); }
    bool hasSqlOnly(int index) const { return _sqlOnlyMask & (quint64(1) << index); }
    // The column indexes of the present fields and their values, both in declaration order (the
    // values of SQL-only columns follow those of the typed ones).
    std::vector<int> indexes() const;
    std::vector<int> sqlOnlyIndexes() const;
    const SqlArgs &values() const { return _values; }
    SqlArgs takeValues() { return std::move(_values); }

    bool contains(QStringView sqlName) const { return find(sqlName) != nullptr; }
    // The bound value of a present column, nullptr when it is absent.
    const SqlValue *find(QStringView sqlName) const;
    // The bound value of a present typed column by its index, nullptr when it is absent.
    const SqlValue *valueOf(int index) const;
    QStringList names() const;

    friend bool operator==(const ColumnMap &a, const ColumnMap &b)
    {
        return a._schema == b._schema && a._mask == b._mask && a._sqlOnlyMask == b._sqlOnlyMask
               && a._values == b._values;
    }
    size_t hash(size_t seed = 0) const;

private:
    const TableSchema *_schema;
    quint64 _mask = 0;
    quint64 _sqlOnlyMask = 0;
    SqlArgs _values;
};

// Every typed table linked into the program, in creation order; a new database creates them all.
class SchemaRegistry {
public:
    static bool add(const TableSchema *schema);
    static std::vector<const TableSchema *> tables();
};

QString quoteIdentifier(QStringView name);

} // namespace velmora
