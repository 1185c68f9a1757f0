/*
 * Joins SQL conditions and adds SQL-only values to a write, keeping each bound value in step with
 * its `?`.
 */
#include "core/db/expression.h"

#include <map>

namespace velmora {

SqlExpression SqlExpression::combine(const SqlExpression &a, const SqlExpression &b, QStringView op)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // Plain `?` marks bind from left to right, so the values of a must precede those of b.
    SqlArgs args = a._args;
    args.insert(args.end(), b._args.begin(), b._args.end());
    // Without the brackets, "x OR y" joined with "z" by AND would read as x OR (y AND z).
    return SqlExpression(QLatin1Char('(') + a._sql + QLatin1Char(')') + op + QLatin1Char('(') + b._sql + QLatin1Char(')'),
                         std::move(args));
}

void addSqlOnlyValues(ColumnMap &columns, const SqlOnlyValues &values)
{
    std::map<int, const SqlValue *> byIndex; // in declaration order, the last value of each column
    for (const auto &v : values) {
        // Checked for the whole list before the first addSqlOnly, so a refused value leaves
        // columns unchanged.
        if (v.table != &columns.schema() || v.index < 0 || size_t(v.index) >= columns.schema().sqlOnlyColumns.size())
            throw DatabaseException(QStringLiteral("A value for a column of ")
                                    + (v.table ? v.table->name() : QStringLiteral("no table"))
                                    + QStringLiteral(" was given to a write of ") + columns.schema().name());
        byIndex[v.index] = &v.value;
    }
    for (const auto &[index, value] : byIndex)
        columns.addSqlOnly(index, *value);
}

TypedExpression<qint64> countAll()
{
    return TypedExpression<qint64>(SqlExpression(QStringLiteral("COUNT(*)")));
}

} // namespace velmora
