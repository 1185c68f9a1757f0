#pragma once

#include <QString>

namespace velmora {

// Base addresses of the two server interfaces and the tenant paths that carry an id. Every other
// path is a fixed text written where it is sent.
//
// Each builder percent-encodes the id it places in the path, so an id holding "/", "?" or "#" can
// never reach another endpoint. A local-id placeholder ("%LOCAL_" + local id + "%") is kept as it
// is for the push to replace.
struct Endpoints {
    // The service's base domain, a setting of the build (no scheme).
    static QString baseDomain();
    // "https://" + domain + "/api/v1"
    static QString tenantBase(const QString &domain);
    // "https://" + base domain + "/api/central"
    static QString centralBase();
    // The tenant's live-update endpoint, speaking the Pusher protocol 7:
    // "wss://" + domain + "/app/" + key + "?protocol=7&client=" + kLiveClientName + "&version=1.0".
    static QString liveUpdates(const QString &domain, const QString &key);
    static constexpr const char *kLiveClientName = "velmora";

    // One path segment holding the id.
    static QString segment(const QString &id);
    // The placeholder the push replaces with the server id of the record with this local id.
    static QString localPlaceholder(const QString &localId);

    static QString contact(const QString &id);
    static QString taxConfiguration(const QString &id);

    static QString contactStatement(const QString &id);
    static QString accountStatement(const QString &id);
    static QString orderStatus(const QString &id);
    static QString stockTransferConfirm(const QString &id);
    static QString stockTransferReceive(const QString &id);
    static QString stockTransferCancel(const QString &id);
    static QString salesReturnApprove(const QString &id);
    static QString salesReturnReverse(const QString &id);
    static QString purchaseReturnApprove(const QString &id);
    static QString purchaseReturnReverse(const QString &id);
    static QString warehouseSetDefault(const QString &id);
};

// The stock-transfer builders are handed around as this (id to path).
using EndpointBuilder = QString (*)(const QString &id);

} // namespace velmora
