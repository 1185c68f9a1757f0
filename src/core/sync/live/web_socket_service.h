#pragma once

// The live-update channel: one WebSocket to the tenant's endpoint, speaking the Pusher protocol 7,
// subscribed to the tenant's private channel. The server's change notices become immediate pulls
// of the entities they name, so the change poll stops while the channel is up and starts again
// when it drops. The highest event sequence seen is kept per tenant slug in the preference store
// ("ws_last_sequence_" + slug); after each connection the events missed since then are pulled.
//
// The sync engine tries the channel at the end of every signed-in cycle. The channel belongs to
// the session: a sign-out or a sign-in to another tenant closes it and cancels its timers, and a
// reconnect closes the channel it replaces, so a tenant the user has left can never reach the
// local rows. Every failure is caught and logged here; none reaches the engine.

#include "core/api/http_client.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/pull/service/pull_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace velmora {

class SyncEngine;

class WebSocketService : public QObject, public std::enable_shared_from_this<WebSocketService> {
    Q_OBJECT
public:
    // The address of the live-update endpoint for a tenant domain and the key its features name.
    using AddressBuilder = std::function<QUrl(const QString &tenantDomain, const QString &key)>;

    struct Services {
        Reader<std::shared_ptr<HttpClient>> tenantClient;
        Reader<std::shared_ptr<PullService>> pull;
        std::weak_ptr<SyncEngine> engine;
        std::shared_ptr<Clock> clock;
        // The channel's work (subscription, catch-up, pulls) ends with the session.
        std::shared_ptr<TaskGroup> sessionTasks;
        AddressBuilder address;
        // Told which supplier's balance is out of date; nothing while no one keeps one.
        std::function<void(const QString &contactId)> invalidateSupplierBalance;
        // The wait before a pull that "entity.changed" asks for: 0 to 499 ms at random unless set.
        std::function<std::chrono::milliseconds()> entityPullDelay;
        SyncTrace *trace = nullptr; // the program's trace when null
    };

    static constexpr std::chrono::seconds kPingInterval{25};
    static constexpr int kMaxReconnectAttempts = 10;
    static constexpr int kMaxReconnectDelaySecs = 30;
    // An error followed by the end of the stream counts as one disconnect.
    static constexpr qint64 kDisconnectDebounceMs = 1500;
    static inline const QString kSequenceKeyPrefix = QStringLiteral("ws_last_sequence_");

    explicit WebSocketService(Services services);
    ~WebSocketService() override;

    // Whether the tenant has live updates on; the answer is cached per tenant domain, a failed
    // check is not.
    QCoro::Task<bool> checkFeatureFlag(QString tenantDomain);
    void resetFeatureCache();
    // Opens the channel unless it is connected or the features named no key or no host.
    QCoro::Task<void> connect(QString tenantDomain, QString tenantSlug);
    // Closes the channel and stops its ping and reconnect timers; what arrives on it afterwards is
    // dropped. The next connect starts afresh (no slug, sequence 0, no attempts counted).
    void close(QString reason);

    bool isConnected() const { return _connected; }
    bool hasChannel() const { return _channel != nullptr; }
    qint64 lastSequence() const { return _lastSequence; }
    int reconnectAttempts() const { return _reconnectAttempts; }
    std::optional<QString> tenantSlug() const { return _tenantSlug; }
    bool featureCached() const { return _featureCached; }
    bool enabled() const { return _enabled; }
    std::optional<QString> key() const { return _key; }
    std::optional<QString> host() const { return _host; }
    bool isReconnectPending() const;
    bool isPinging() const;

    // ---- steps ----

    void _doConnect(QString tenantDomain);
    void _onMessage(const QString &text);
    QCoro::Task<void> _subscribe(QString socketId);
    void _startPingTimer();
    void _onDisconnected(QString tenantDomain);
    void _handleEntityChanged(Json data);
    void _handleEntitiesRefreshed(Json data);
    void _handleContactBalanceChanged(Json data);
    QCoro::Task<void> _persistSequence();
    QCoro::Task<void> _loadPersistedSequence();
    QString _seqPrefsKey() const;
    QCoro::Task<void> _catchUpMissedEvents();

private:
    // Forgets the channel object: its signals no longer reach this service, and it is closed.
    void _dropChannel();
    bool _startTask(QString label, std::function<QCoro::Task<void>()> work);
    std::shared_ptr<CancelToken> _token() const;
    QCoro::Task<void> _pullEntityAfterDelay(QString entityType, qint64 sequence);
    QCoro::Task<void> _deleteLocal(QString entityType, QString serverId);

    Services _services;
    SyncTrace *_trace;
    QWebSocket *_channel = nullptr;
    bool _connected = false;
    qint64 _lastSequence = 0;
    std::optional<QString> _tenantSlug;
    class ClockTimer *_pingTimer = nullptr;
    class ClockTimer *_reconnectTimer = nullptr;
    QString _reconnectDomain;
    int _reconnectAttempts = 0;
    bool _featureCached = false;
    bool _enabled = false;
    std::optional<QString> _key;
    std::optional<QString> _host;
    std::optional<QString> _cachedDomain;
    std::optional<QDateTime> _lastDisconnect;
};

// The production address, "wss://…" (Endpoints::liveUpdates); tests point it at their server.
extern const Provider<WebSocketService::AddressBuilder> liveUpdateAddressProvider;

// The one channel of the scope; it closes at every sign-out and change of tenant.
extern const Provider<std::shared_ptr<WebSocketService>> webSocketServiceProvider;

} // namespace velmora
