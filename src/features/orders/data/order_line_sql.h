#pragma once

#include <QString>

namespace velmora {

// A refund's line is kept as the server sends it back: beside its negative quantity, the tax of one
// unit and the line's discount, both positive. Summed with the sales, its tax must count as the
// units' tax given back and its discount as one the customer never had; these give each line's
// tax and discount signed as the sale's own.
inline QString orderLineTaxSql(const QString &line)
{
    return QStringLiteral("CASE WHEN %1.quantity < 0 THEN %1.quantity * %1.tax ELSE %1.tax END").arg(line);
}

inline QString orderLineDiscountSql(const QString &line)
{
    return QStringLiteral("CASE WHEN %1.quantity < 0 THEN -%1.discount ELSE %1.discount END").arg(line);
}

} // namespace velmora
