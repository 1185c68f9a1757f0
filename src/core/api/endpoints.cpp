/*
 * Builds the service's addresses and the paths of single records as plain text, sending nothing.
 * The record builders share recordPath, which puts the id through segment, so escaping is decided
 * in one place. Their results start with "/" and carry no host, ready to be appended to a base
 * address such as the one from tenantBase.
 */
#include "core/api/endpoints.h"

#include <QRegularExpression>
#include <QUrl>

#ifndef VELMORA_BASE_DOMAIN
#error "VELMORA_BASE_DOMAIN must be set by the build"
#endif

namespace velmora {

QString Endpoints::baseDomain()
{
    // QStringLiteral takes only a string literal, so the build must define the macro with its
    // quotes.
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
    // "%LOCAL_a-1%" passes unchanged, while "%LOCAL_a/1%" fails the pattern and leaves below as
    // "%25LOCAL_a%2F1%25".
    if (placeholder.match(id).hasMatch())
        return id;
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString Endpoints::localPlaceholder(const QString &localId)
{
    // The local id isn't checked here: segment() keeps the result only if the id is made of
    // letters, digits and hyphens. With "a_1" it would be escaped, and the placeholder text lost.
    return QStringLiteral("%LOCAL_") + localId + QLatin1Char('%');
}

namespace {

// "/" + collection + "/" + the id as one segment, then "/" + action when there is one.
QString recordPath(const char *collection, const QString &id, const char *action = nullptr)
{
    // Only the id is escaped; the collection goes in as written, so it may itself hold a slash.
    QString path = QLatin1Char('/') + QLatin1String(collection) + QLatin1Char('/') + Endpoints::segment(id);
    if (action)
        path += QLatin1Char('/') + QLatin1String(action);
    return path;
}

} // namespace

QString Endpoints::contact(const QString &id) { return recordPath("contacts", id); }
QString Endpoints::taxConfiguration(const QString &id) { return recordPath("tax-configurations", id); }
QString Endpoints::contactStatement(const QString &id) { return recordPath("contacts", id, "statement"); }
QString Endpoints::accountStatement(const QString &id) { return recordPath("accounts", id, "statement"); }
// The id comes last here, with no action after it: "7" gives "/order/status/7", whereas
// accountStatement gives "/accounts/7/statement".
QString Endpoints::orderStatus(const QString &id) { return recordPath("order/status", id); }
QString Endpoints::stockTransferConfirm(const QString &id) { return recordPath("stock-transfers", id, "confirm"); }
QString Endpoints::stockTransferReceive(const QString &id) { return recordPath("stock-transfers", id, "receive"); }
QString Endpoints::stockTransferCancel(const QString &id) { return recordPath("stock-transfers", id, "cancel"); }
QString Endpoints::salesReturnApprove(const QString &id) { return recordPath("sales-returns", id, "approve"); }
QString Endpoints::salesReturnReverse(const QString &id) { return recordPath("sales-returns", id, "reverse"); }
QString Endpoints::purchaseReturnApprove(const QString &id) { return recordPath("purchase-returns", id, "approve"); }
QString Endpoints::purchaseReturnReverse(const QString &id) { return recordPath("purchase-returns", id, "reverse"); }
QString Endpoints::warehouseSetDefault(const QString &id) { return recordPath("warehouses", id, "set-default"); }

} // namespace velmora
