/*
 * Turns a record's server id and local id into the two forms that queued calls carry: a lenient
 * one for payloads, which accepts whatever text it is given, and a strict one for paths. Both
 * treat an empty server id as absent.
 */
#include "features/warehouses/data/stock_wire.h"

#include "features/warehouses/data/warehouse_repository.h"

#include <QRegularExpression>

namespace velmora {

Json wireReference(const std::optional<QString> &serverId, const QString &localId)
{
    if (!serverId || serverId->isEmpty())
        return toJson(localId);
    bool ok = false;
    const qlonglong number = serverId->toLongLong(&ok);
    return ok ? Json(qint64(number)) : toJson(*serverId);
}

QString pathId(const std::optional<QString> &serverId, const QString &localId)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    if (serverId && !serverId->isEmpty()) {
        if (digits.match(*serverId).hasMatch())
            return *serverId;
    } else if (uuid.match(localId).hasMatch()) {
        return QStringLiteral("%LOCAL_") + localId + QLatin1Char('%');
    }
    // A server id such as "12a" ends here even beside a valid local UUID, because the local id is
    // tried only when there is no server id.
    throw WarehouseException(QStringLiteral("معرّف السجل غير صالح للمزامنة"));
}

} // namespace velmora
