#pragma once

// SQL expressions for where clauses, orderings and selected columns. An expression is a piece of
// SQL text with its bound values; values never enter the text, they are bound to `?`.

#include "core/db/sql_value.h"
#include "core/db/table_schema.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <type_traits>
#include <vector>

namespace velmora {

class SqlExpression {
public:
    SqlExpression() = default; // none: a where clause of none selects every row
    SqlExpression(QString sql, SqlArgs args = {}) : _sql(std::move(sql)), _args(std::move(args)) {}

    const QString &sql() const { return _sql; }
    const SqlArgs &args() const { return _args; }
    bool isEmpty() const { return _sql.isEmpty(); }

    friend SqlExpression operator&&(const SqlExpression &a, const SqlExpression &b) { return combine(a, b, u" AND "); }
    friend SqlExpression operator||(const SqlExpression &a, const SqlExpression &b) { return combine(a, b, u" OR "); }
    friend SqlExpression operator!(const SqlExpression &a)
    {
        return SqlExpression(QStringLiteral("NOT (") + a._sql + QLatin1Char(')'), a._args);
    }

private:
    static SqlExpression combine(const SqlExpression &a, const SqlExpression &b, QStringView op);
    QString _sql;
    SqlArgs _args;
};

struct OrderingTerm {
    SqlExpression expression;
    bool descending = false;
};

// An expression whose value has the field type T (QString, qint64, double, bool, QDateTime).
template <typename T> class TypedExpression : public SqlExpression {
public:
    using ValueType = T;
    using SqlExpression::SqlExpression;
    TypedExpression(SqlExpression e) : SqlExpression(std::move(e)) {}

    SqlExpression equals(const T &value) const { return binary(u" = ", value); }
    SqlExpression notEquals(const T &value) const { return binary(u" <> ", value); }
    SqlExpression greaterThan(const T &value) const { return binary(u" > ", value); }
    SqlExpression greaterOrEqual(const T &value) const { return binary(u" >= ", value); }
    SqlExpression lessThan(const T &value) const { return binary(u" < ", value); }
    SqlExpression lessOrEqual(const T &value) const { return binary(u" <= ", value); }
    SqlExpression between(const T &low, const T &high) const
    {
        SqlArgs args = this->args();
        args.emplace_back(low);
        args.emplace_back(high);
        return SqlExpression(wrapped() + QStringLiteral(" BETWEEN ? AND ?"), std::move(args));
    }
    SqlExpression isIn(const std::vector<T> &values) const { return inList(values, false); }
    SqlExpression isNotIn(const std::vector<T> &values) const { return inList(values, true); }
    SqlExpression isNull() const { return SqlExpression(wrapped() + QStringLiteral(" IS NULL"), this->args()); }
    SqlExpression isNotNull() const { return SqlExpression(wrapped() + QStringLiteral(" IS NOT NULL"), this->args()); }
    // Compares with another expression, as a join condition does.
    SqlExpression equalsExp(const TypedExpression<T> &other) const
    {
        SqlArgs args = this->args();
        args.insert(args.end(), other.args().begin(), other.args().end());
        return SqlExpression(wrapped() + QStringLiteral(" = ") + other.wrapped(), std::move(args));
    }
    SqlExpression like(const QString &pattern) const
        requires std::is_same_v<T, QString>
    {
        return binary(u" LIKE ", pattern);
    }

    OrderingTerm asc() const { return {*this, false}; }
    OrderingTerm desc() const { return {*this, true}; }

    TypedExpression<qint64> count(bool distinct = false) const
    {
        return TypedExpression<qint64>(SqlExpression(
            (distinct ? QStringLiteral("COUNT(DISTINCT ") : QStringLiteral("COUNT(")) + this->sql() + QLatin1Char(')'),
            this->args()));
    }
    // SUM of integers stays an integer, of reals a real; NULL when no row matched.
    TypedExpression<T> sum() const { return aggregate(u"SUM"); }
    TypedExpression<T> max() const { return aggregate(u"MAX"); }
    TypedExpression<T> min() const { return aggregate(u"MIN"); }
    TypedExpression<double> avg() const
    {
        return TypedExpression<double>(SqlExpression(QStringLiteral("AVG(") + this->sql() + QLatin1Char(')'), this->args()));
    }

    // The expression as an operand: a column name as it is, anything else in brackets.
    QString wrapped() const { return _atomic ? this->sql() : QLatin1Char('(') + this->sql() + QLatin1Char(')'); }

protected:
    bool _atomic = false;

private:
    SqlExpression binary(QStringView op, const T &value) const
    {
        SqlArgs args = this->args();
        args.emplace_back(value);
        return SqlExpression(wrapped() + op + QLatin1Char('?'), std::move(args));
    }
    SqlExpression inList(const std::vector<T> &values, bool negate) const
    {
        if (values.empty()) // nothing is in an empty list
            return SqlExpression(negate ? QStringLiteral("1") : QStringLiteral("0"));
        SqlArgs args = this->args();
        QStringList marks;
        for (const auto &v : values) {
            args.emplace_back(v);
            marks << QStringLiteral("?");
        }
        return SqlExpression(wrapped() + (negate ? QStringLiteral(" NOT IN (") : QStringLiteral(" IN (")) +
                                 marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                             std::move(args));
    }
    TypedExpression<T> aggregate(QStringView fn) const
    {
        return TypedExpression<T>(SqlExpression(fn.toString() + QLatin1Char('(') + this->sql() + QLatin1Char(')'), this->args()));
    }
};

// A column of a table descriptor, written "table"."column" so it also serves in joins.
template <typename T> class Column : public TypedExpression<T> {
public:
    Column(const TableSchema &table, int index)
        : TypedExpression<T>(quoteIdentifier(table.name()) + QLatin1Char('.') +
                             quoteIdentifier(table.columns[size_t(index)].name()))
        , _table(&table)
        , _index(index)
    {
        this->_atomic = true;
    }

    const ColumnSchema &schema() const { return _table->columns[size_t(_index)]; }
    const TableSchema &table() const { return *_table; }
    int index() const { return _index; }
    QString name() const { return schema().name(); }
    QString fieldName() const { return schema().field(); }

private:
    const TableSchema *_table;
    int _index;
};

// Names one typed column of a table where an operation takes columns as options (the match
// column of an upsert, its insert-only columns).
struct ColumnRef {
    const TableSchema *table = nullptr;
    int index = -1;

    ColumnRef() = default;
    ColumnRef(const TableSchema &t, int i) : table(&t), index(i) {}
    template <typename T> ColumnRef(const Column<T> &column) : table(&column.table()), index(column.index()) {}
};

// The value of a column that only the SQL text adds, written beside a partial row.
struct SqlOnlyValue {
    const TableSchema *table = nullptr;
    int index = -1; // into the table's sqlOnlyColumns
    SqlValue value;
};
using SqlOnlyValues = std::vector<SqlOnlyValue>;

// A column that only the SQL text adds (a description's "sql-only columns"): no row or partial
// row has it, but conditions and selects name it through this handle, and writes set it beside
// the partial row:
//
//     auto insert = tx.into(products).insert(row, {products.idempotencyKey.set(key)});
//     query.where(products.pendingDeletion.equals(false));
//
// Its values bind by the storage class its definition gives (TEXT as text, INTEGER as integer,
// a column described as bool as 1 or 0).
template <typename T> class SqlOnlyColumn : public TypedExpression<T> {
public:
    SqlOnlyColumn(const TableSchema &table, int index)
        : TypedExpression<T>(quoteIdentifier(table.name()) + QLatin1Char('.') +
                             quoteIdentifier(QString::fromUtf8(table.sqlOnlyColumns[size_t(index)].name)))
        , _table(&table)
        , _index(index)
    {
        this->_atomic = true;
    }

    const SqlOnlyPart &schema() const { return _table->sqlOnlyColumns[size_t(_index)]; }
    const TableSchema &table() const { return *_table; }
    int index() const { return _index; }
    QString name() const { return QString::fromUtf8(schema().name); }
    QString fieldName() const { return schema().field(); }

    // std::nullopt writes NULL (refused before any SQL for a NOT NULL column).
    SqlOnlyValue set(std::optional<T> value) const { return {_table, _index, SqlValue(value)}; }

private:
    const TableSchema *_table;
    int _index;
};

// Adds the values to a partial row's columns, after its typed ones; a later value of the same
// column wins. A value of another table's column throws before any SQL.
void addSqlOnlyValues(ColumnMap &columns, const SqlOnlyValues &values);

TypedExpression<qint64> countAll();

// Names tables: the ones a custom update changes, or a custom select reads from. Accepts
// descriptors and plain names (for tables made by SQL text alone).
class TableSet {
public:
    struct Ref {
        QString name;
        Ref(const TableSchema &schema) : name(schema.name()) {}
        template <typename Table>
            requires requires(const Table &t) { t.tableName(); }
        Ref(const Table &table) : name(table.tableName())
        {
        }
        Ref(QString n) : name(std::move(n)) {}
        Ref(const char *n) : name(QString::fromUtf8(n)) {}
    };

    TableSet() = default;
    TableSet(std::initializer_list<Ref> tables)
    {
        for (const auto &t : tables)
            _names.insert(t.name);
    }
    explicit TableSet(QSet<QString> names) : _names(std::move(names)) {}

    void add(const QString &name) { _names.insert(name); }
    void unite(const TableSet &other) { _names.unite(other._names); }
    bool intersects(const TableSet &other) const { return _names.intersects(other._names); }
    bool contains(const QString &name) const { return _names.contains(name); }
    bool isEmpty() const { return _names.isEmpty(); }
    const QSet<QString> &names() const { return _names; }

private:
    QSet<QString> _names;
};

} // namespace velmora
