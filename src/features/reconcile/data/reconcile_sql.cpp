#include "features/reconcile/data/reconcile_sql.h"

#include <QRegularExpression>

#include <stdexcept>

namespace velmora {

QString ReconcileSql::_q(const QString &name)
{
    // Anchored as a whole: a "$" would also let a name end in a line break through.
    static const QRegularExpression safe(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    if (!safe.match(name).hasMatch())
        throw std::invalid_argument(QString(QStringLiteral("unsafe identifier: ") + name).toStdString());
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace velmora
