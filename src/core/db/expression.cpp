#include "core/db/expression.h"

namespace velmora {

SqlExpression SqlExpression::combine(const SqlExpression &a, const SqlExpression &b, QStringView op)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    SqlArgs args = a._args;
    args.insert(args.end(), b._args.begin(), b._args.end());
    return SqlExpression(QLatin1Char('(') + a._sql + QLatin1Char(')') + op + QLatin1Char('(') + b._sql + QLatin1Char(')'),
                         std::move(args));
}

TypedExpression<qint64> countAll()
{
    return TypedExpression<qint64>(SqlExpression(QStringLiteral("COUNT(*)")));
}

} // namespace velmora
