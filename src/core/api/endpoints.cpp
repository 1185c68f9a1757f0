#include "core/api/endpoints.h"

#include <QRegularExpression>
#include <QUrl>

#ifndef VELMORA_BASE_DOMAIN
#error "VELMORA_BASE_DOMAIN must be set by the build"
#endif

namespace velmora {

QString Endpoints::baseDomain()
{
    return QStringLiteral(VELMORA_BASE_DOMAIN);
}

QString Endpoints::tenantBase(const QString &domain)
{
    return QStringLiteral("https://") + domain + QStringLiteral("/api/v1");
}

QString Endpoints::centralBase()
{
    return QStringLiteral("https://") + baseDomain() + QStringLiteral("/api/central");
}

QString Endpoints::liveUpdates(const QString &domain, const QString &key)
{
    // The key comes from the server's answer: kept to one path segment.
    return QStringLiteral("wss://") + domain + QStringLiteral("/app/") + segment(key) + QStringLiteral("?protocol=7&client=")
         + QLatin1String(kLiveClientName) + QStringLiteral("&version=1.0");
}

QString Endpoints::segment(const QString &id)
{
    // Letters, digits and hyphens only between the markers, so a kept placeholder cannot carry a
    // delimiter either.
    static const QRegularExpression placeholder(QStringLiteral("^%LOCAL_[0-9A-Za-z-]+%$"));
    if (placeholder.match(id).hasMatch())
        return id;
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString Endpoints::localPlaceholder(const QString &localId)
{
    return QStringLiteral("%LOCAL_") + localId + QLatin1Char('%');
}

QString Endpoints::contact(const QString &id)
{
    return QStringLiteral("/contacts/") + segment(id);
}

QString Endpoints::taxConfiguration(const QString &id)
{
    return QStringLiteral("/tax-configurations/") + segment(id);
}

QString Endpoints::contactStatement(const QString &id)
{
    return QStringLiteral("/contacts/") + segment(id) + QStringLiteral("/statement");
}

QString Endpoints::accountStatement(const QString &id)
{
    return QStringLiteral("/accounts/") + segment(id) + QStringLiteral("/statement");
}

QString Endpoints::orderStatus(const QString &id)
{
    return QStringLiteral("/order/status/") + segment(id);
}

QString Endpoints::stockTransferConfirm(const QString &id)
{
    return QStringLiteral("/stock-transfers/") + segment(id) + QStringLiteral("/confirm");
}

QString Endpoints::stockTransferReceive(const QString &id)
{
    return QStringLiteral("/stock-transfers/") + segment(id) + QStringLiteral("/receive");
}

QString Endpoints::stockTransferCancel(const QString &id)
{
    return QStringLiteral("/stock-transfers/") + segment(id) + QStringLiteral("/cancel");
}

QString Endpoints::salesReturnApprove(const QString &id)
{
    return QStringLiteral("/sales-returns/") + segment(id) + QStringLiteral("/approve");
}

QString Endpoints::salesReturnReverse(const QString &id)
{
    return QStringLiteral("/sales-returns/") + segment(id) + QStringLiteral("/reverse");
}

QString Endpoints::purchaseReturnApprove(const QString &id)
{
    return QStringLiteral("/purchase-returns/") + segment(id) + QStringLiteral("/approve");
}

QString Endpoints::purchaseReturnReverse(const QString &id)
{
    return QStringLiteral("/purchase-returns/") + segment(id) + QStringLiteral("/reverse");
}

QString Endpoints::warehouseSetDefault(const QString &id)
{
    return QStringLiteral("/warehouses/") + segment(id) + QStringLiteral("/set-default");
}

} // namespace velmora
