/*
 * Keeps one WebSocket open to a tenant's live-update endpoint and turns what arrives on it into
 * sync work. checkFeatureFlag must have fetched a key and host before connect does anything;
 * _doConnect then opens the socket and _onMessage routes each text by its event name. The server's
 * greeting stops periodic sync and starts subscription and catch-up, while a drop goes through
 * _onDisconnected, which resumes polling and arms a delayed retry. Work started by events runs as
 * session tasks that hold weak references. _channel decides which socket may still be heard;
 * _tenantSlug and _lastSequence decide where catch-up begins.
 */
#include "core/sync/live/web_socket_service.h"
#include "core/platform/exception_text.h"

#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/auth/session_end.h"
#include "core/auth/session_tasks.h"
#include "core/platform/debug_channel.h"
#include "core/platform/preference_store.h"
#include "core/platform/strict_json.h"
#include "core/sync/engine/sync_engine.h"
#include "features/purchase/providers/supplier_balance_invalidator.h"

#include <QRandomGenerator>
#include <QWebSocket>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

namespace velmora {

using namespace std::chrono_literals;

namespace {

const DebugChannel log{QStringLiteral("WebSocket")};
// A notice is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxMessageBytes = 1 << 20;

// A member as it would be shown in a debug line: its text form, or "null".
QString shown(const Json &object, const char *key)
{
    return jsonTextAt(object, key).value_or(QStringLiteral("null"));
}

// The data of an application event: a JSON text of an object, or the object itself.
Json decodeEventData(const Json &data)
{
    Json decoded = data;
    // Both forms end as the same object: the string "{\"sequence\":7}" is parsed, while
    // {"sequence":7} passes through. Missing data arrives as null and is refused below, so callers
    // need a try block around this.
    if (data.is_string()) {
        const std::optional<Json> parsed = parseJson(jsonString(data));
        if (!parsed)
            throw std::runtime_error("the event data is not JSON");
        decoded = *parsed;
    }
    if (!decoded.is_object())
        throw std::runtime_error("the event data is not an object");
    return decoded;
}

} // namespace

const Provider<WebSocketService::AddressBuilder> liveUpdateAddressProvider{
    "liveUpdateAddressProvider", [](Ref &) -> WebSocketService::AddressBuilder {
        return [](const QString &domain, const QString &key) { return QUrl(Endpoints::liveUpdates(domain, key)); };
    }};

const Provider<std::shared_ptr<WebSocketService>> webSocketServiceProvider{"webSocketServiceProvider", [](Ref &ref) {
    WebSocketService::Services s;
    // Client and pull service are readers, called at each use, so the channel keeps neither
    // between calls.
    s.tenantClient = ref.reader(tenantClientProvider);
    s.pull = ref.reader(dataSyncServiceProvider);
    // Read once and held weakly: the engine reads this provider when a cycle ends, so a reader
    // in both directions would tie the two together for good.
    s.engine = ref.read(syncEngineProvider);
    s.clock = ref.read(clockProvider);
    s.sessionTasks = ref.read(sessionTasksProvider);
    s.address = ref.read(liveUpdateAddressProvider);
    s.invalidateSupplierBalance = supplierBalanceInvalidator(ref);
    auto service = std::make_shared<WebSocketService>(std::move(s));
    // The session-end callback gets a weak pointer, so its registration does not keep the service
    // alive.
    std::weak_ptr<WebSocketService> weak = service;
    whenSessionEnds(ref, [weak](const QString &reason, bool) {
        if (auto ws = weak.lock())
            ws->close(reason);
    });
    return service;
}};

WebSocketService::WebSocketService(Services services) : _services(std::move(services))
{
    // Empty services get working defaults here. The clock has to be filled in before the timers
    // below are built on it.
    if (!_services.clock)
        _services.clock = std::make_shared<SystemClock>();
    if (!_services.sessionTasks)
        _services.sessionTasks = std::make_shared<TaskGroup>(QStringLiteral("live channel"));
    if (!_services.address)
        _services.address = [](const QString &domain, const QString &key) { return QUrl(Endpoints::liveUpdates(domain, key)); };
    if (!_services.entityPullDelay)
        _services.entityPullDelay = [] { return std::chrono::milliseconds(QRandomGenerator::global()->bounded(500)); };
    _trace = _services.trace ? _services.trace : &syncTrace;

    _pingTimer = new ClockTimer(_services.clock, this);
    _pingTimer->setSingleShot(false);
    // The ping repeats but is sent only after the greeting: a socket that is still opening has
    // _channel set and _connected false.
    QObject::connect(_pingTimer, &ClockTimer::timeout, this, [this] {
        if (_channel && _connected)
            _channel->sendTextMessage(toJsonText(Json{{"event", "pusher:ping"}, {"data", Json::object()}}));
    });
    _reconnectTimer = new ClockTimer(_services.clock, this);
    _reconnectTimer->setSingleShot(true);
    // The domain is read when the timer fires, so the retry uses the one stored by the latest
    // disconnect.
    QObject::connect(_reconnectTimer, &ClockTimer::timeout, this, [this] { _doConnect(_reconnectDomain); });
}

WebSocketService::~WebSocketService()
{
    // Runs while the members still exist, and cuts the socket's signals before closing it, so the
    // close cannot call back into a service being destroyed.
    _dropChannel();
}

bool WebSocketService::isReconnectPending() const
{
    return _reconnectTimer->isActive();
}

bool WebSocketService::isPinging() const
{
    return _pingTimer->isActive();
}

std::shared_ptr<CancelToken> WebSocketService::_token() const
{
    return _services.sessionTasks->token();
}

bool WebSocketService::_startTask(QString label, std::function<QCoro::Task<void>()> work)
{
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // work must stay alive until the task it returned has finished. The outer lambda therefore
    // owns it and awaits that task itself.
    return _services.sessionTasks->start(std::move(label), [work = std::move(work)]() -> QCoro::Task<void> {
        auto task = work();
        co_await task;
    });
}

// ---- the feature answer ----

QCoro::Task<bool> WebSocketService::checkFeatureFlag(QString tenantDomain)
{
    // An empty domain never invalidates the cache: the answer already held is returned whatever
    // tenant it was fetched for.
    if (_featureCached && !tenantDomain.isEmpty() && _cachedDomain != tenantDomain) {
        log(QStringLiteral("tenant changed (") + _cachedDomain.value_or(QString()) + QStringLiteral(" → ") + tenantDomain
            + QStringLiteral("), invalidating feature cache"));
        resetFeatureCache();
    }
    if (!_featureCached) {
        // Holds the service alive while the request is awaited. shared_from_this needs a
        // shared_ptr owner, so the service has to be created with make_shared, as the provider
        // does.
        std::shared_ptr<WebSocketService> self = shared_from_this();
        try {
            std::shared_ptr<HttpClient> client = _services.tenantClient();
            HttpRequest request = HttpRequest::get(QStringLiteral("/tenant/features"));
            request.withCancelToken(_token());
            auto send = client->send(request);
            const HttpResponse response = co_await send;
            if (response.data.is_object()) {
                const auto flag = response.data.find("websocket_enabled");
                // Only a JSON true switches the feature on; a missing member, the text "true" or
                // the number 1 all count as off.
                _enabled = flag != response.data.end() && flag->is_boolean() && flag->get<bool>();
                _key = jsonTextAt(response.data, "reverb_key");
                _host = jsonTextAt(response.data, "reverb_host");
            }
            // Set only once a response has come back. When the request throws, the flag stays
            // false and the next call asks the server again.
            _featureCached = true;
            _cachedDomain = tenantDomain;
            log(QStringLiteral("feature=") + (_enabled ? QStringLiteral("true") : QStringLiteral("false"))
                + QStringLiteral(", host=") + _host.value_or(QStringLiteral("null")) + QStringLiteral(", tenant=") + tenantDomain);
        } catch (...) {
            log(QStringLiteral("feature check failed: ") + exceptionText(std::current_exception()));
        }
    }
    co_return _enabled;
}

void WebSocketService::resetFeatureCache()
{
    // Key and host go together with the flag, so connect does nothing until a later check has
    // supplied both again.
    _featureCached = false;
    _enabled = false;
    _key.reset();
    _host.reset();
    _cachedDomain.reset();
}

// ---- the connection ----

QCoro::Task<void> WebSocketService::connect(QString tenantDomain, QString tenantSlug)
{
    // Only an established channel stops a second connect. One still waiting for its greeting is
    // replaced by _doConnect.
    if (_connected || !_key || !_host)
        co_return;
    // Sequences are counted per tenant. If 120 were carried over to a tenant whose events have
    // reached 90, its catch-up would ask for events after 120 and miss them all. For the same slug
    // the number is kept, so catch-up resumes from memory.
    if (_tenantSlug && *_tenantSlug != tenantSlug)
        _lastSequence = 0; // another tenant: its sequence is its own
    _tenantSlug = tenantSlug;
    // A fresh connect gets the full number of retries, even after an earlier run had used them up.
    _reconnectAttempts = 0;
    // A reconnect still armed from a dropped channel would open a second one beside this.
    _reconnectTimer->stop();
    // Returns as soon as the socket starts opening. _connected turns true later, when _onMessage
    // sees the greeting.
    _doConnect(tenantDomain);
}

void WebSocketService::close(QString reason)
{
    // Read before the teardown below clears both, so that closing an idle service logs nothing.
    const bool had = _channel != nullptr || _reconnectTimer->isActive();
    _pingTimer->stop();
    _reconnectTimer->stop();
    // The socket's signals are cut before it closes, so _onDisconnected does not run: a deliberate
    // close neither resumes polling nor arms a retry.
    _dropChannel();
    _connected = false;
    _tenantSlug.reset();
    _lastSequence = 0;
    _reconnectAttempts = 0;
    // Otherwise the first drop of the next session could fall inside the debounce window of this
    // one and be ignored.
    _lastDisconnect.reset();
    if (had)
        log(QStringLiteral("channel closed (") + reason + QLatin1Char(')'));
}

void WebSocketService::_dropChannel()
{
    // _channel is cleared first, so a handler that compares its socket with _channel already sees
    // a mismatch during the close.
    QWebSocket *old = std::exchange(_channel, nullptr);
    if (!old)
        return;
    // Has to come before close, which can emit disconnected; that signal would otherwise be taken
    // for a lost connection and arm a retry.
    old->disconnect(this);
    old->close(QWebSocketProtocol::CloseCodeNormal);
    // Deferred deletion stays valid even when this is reached from inside one of the socket's own
    // signals.
    old->deleteLater();
}

void WebSocketService::_doConnect(QString tenantDomain)
{
    if (!_key)
        return;
    const QUrl address = _services.address(tenantDomain, *_key);
    log(QStringLiteral("connecting to ") + address.toString());
    // A channel opened earlier goes first: two open channels would deliver every notice twice,
    // and an old one could still speak for a tenant that is no longer signed in.
    _dropChannel();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Both limits are set because one message may be split over several frames: the frame limit
    // alone would not bound the assembled text.
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    _channel = socket;
    // Each handler captures its own socket and compares it with _channel, so a signal from a
    // replaced socket is ignored.
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == _channel)
            _onMessage(text);
    });
    // A failed attempt can raise this signal, disconnected, or both. Each leads to
    // _onDisconnected, whose debounce counts the pair once. The captured domain makes the retry go
    // to the address this socket was opened for.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket, tenantDomain](QAbstractSocket::SocketError) {
        if (socket != _channel)
            return;
        log(QStringLiteral("error: ") + socket->errorString());
        _onDisconnected(tenantDomain);
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket, tenantDomain] {
        if (socket != _channel)
            return;
        log(QStringLiteral("connection closed"));
        _onDisconnected(tenantDomain);
    });
    // An unusable address counts as a failed attempt and follows the same back-off. The unopened
    // socket stays in _channel until the next attempt or a close drops it.
    if (!address.isValid()) {
        log(QStringLiteral("connect failed: invalid address"));
        _onDisconnected(tenantDomain);
        return;
    }
    socket->open(address);
}

void WebSocketService::_onMessage(const QString &text)
{
    // Exceptions from parsing and from the handlers called below end in this catch, so a malformed
    // message costs one log line and the channel stays open.
    try {
        const std::optional<Json> message = parseJson(text);
        if (!message)
            throw std::runtime_error("the message is not JSON");
        // A message without an event name yields an empty string, which matches no branch below;
        // it is traced and otherwise ignored.
        const QString event = jsonTextAt(*message, "event").value_or(QString());
        _trace->log(SyncTraceEvent::wsMessage, {.extra = Json{{"pusher_event", event.toStdString()}}});
        const Json data = message->is_object() && message->contains("data") ? (*message)["data"] : Json();

        // The greeting, not the opened socket, marks the channel as connected. It also resets the
        // attempt count, so the next drop starts again at the shortest delay.
        if (event == QLatin1String("pusher:connection_established")) {
            _connected = true;
            _reconnectAttempts = 0;
            // Forgets the previous drop, so that one following soon after this greeting is not
            // swallowed by the debounce.
            _lastDisconnect.reset();
            // The greeting carries its data as JSON text inside a string:
            // "{\"socket_id\":\"12.34\"}" gives 12.34. Data in another form is read as an empty
            // object and leaves the id empty.
            const QString dataText = data.is_string() ? jsonString(data) : QStringLiteral("{}");
            const std::optional<Json> decoded = parseJson(dataText);
            const QString socketId = decoded ? jsonTextAt(*decoded, "socket_id").value_or(QString()) : QString();
            log(QStringLiteral("connected ✅ (socket=") + socketId + QLatin1Char(')'));
            _trace->log(SyncTraceEvent::wsConnect, {.extra = Json{{"socket_id", socketId.toStdString()}}});
            _startPingTimer();
            // The tasks take a weak pointer, so a queued one does not keep the service alive. Once
            // running, the locked pointer in the coroutine frame holds it until the awaited step
            // is done.
            std::weak_ptr<WebSocketService> weak = weak_from_this();
            _startTask(QStringLiteral("live channel subscription"), [weak, socketId]() -> QCoro::Task<void> {
                if (auto self = weak.lock()) {
                    auto subscribe = self->_subscribe(socketId);
                    co_await subscribe;
                }
            });
            // Polling gives way only now that the server has answered. _onDisconnected starts it
            // again, and does so only if this point had been reached.
            if (auto engine = _services.engine.lock())
                engine->stopPeriodicSync();
            _startTask(QStringLiteral("live channel catch-up"), [weak]() -> QCoro::Task<void> {
                if (auto self = weak.lock()) {
                    auto catchUp = self->_catchUpMissedEvents();
                    co_await catchUp;
                }
            });
        } else if (event == QLatin1String("pusher:pong")) {
            // the keep-alive answered
        } else if (event == QLatin1String("pusher:error")) {
            log(QStringLiteral("server error: ") + (data.is_string() ? jsonString(data) : toJsonText(data)));
        } else if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
            log(QStringLiteral("subscribed to ") + jsonTextAt(*message, "channel").value_or(QString()) + QStringLiteral(" ✅"));
        } else if (event == QLatin1String("entity.changed")) {
            _handleEntityChanged(data);
        } else if (event == QLatin1String("entities.refreshed")) {
            _handleEntitiesRefreshed(data);
        } else if (event == QLatin1String("contact.balance_changed")) {
            _handleContactBalanceChanged(data);
        }
    } catch (...) {
        log(QStringLiteral("parse error: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> WebSocketService::_subscribe(QString socketId)
{
    // A close before this task got to run has cleared both, and then there is nothing to
    // subscribe.
    if (!_tenantSlug || !_channel)
        co_return;
    std::shared_ptr<WebSocketService> self = shared_from_this();
    // Unlike a plain pointer, QPointer turns null if the socket is deleted during the request.
    // Comparing it with _channel afterwards also catches a socket that was replaced but not yet
    // deleted.
    const QPointer<QWebSocket> channel = _channel;
    // The slug "acme" gives "private-tenant.acme". The same name goes into the authorisation
    // request and the subscribe message, because the signature the server returns covers the
    // socket id and this name.
    const QString channelName = QStringLiteral("private-tenant.") + *_tenantSlug;
    try {
        std::shared_ptr<HttpClient> client = _services.tenantClient();
        HttpRequest request = HttpRequest::post(QStringLiteral("/broadcasting/auth"),
                                                Json{{"socket_id", socketId.toStdString()},
                                                     {"channel_name", channelName.toStdString()}});
        request.withCancelToken(_token());
        auto send = client->send(request);
        const HttpResponse response = co_await send;
        // The channel the authorisation was asked for may have gone meanwhile.
        if (!channel || channel != self->_channel)
            co_return;
        const QString auth = jsonTextAt(response.data, "auth").value_or(QString());
        channel->sendTextMessage(toJsonText(Json{
            {"event", "pusher:subscribe"},
            {"data", Json{{"auth", auth.toStdString()}, {"channel", channelName.toStdString()}}}}));
        log(QStringLiteral("subscribing to ") + channelName);
    } catch (...) {
        log(QStringLiteral("auth failed: ") + exceptionText(std::current_exception()));
    }
}

void WebSocketService::_startPingTimer()
{
    // A restart makes the first ping fall a full interval after the greeting.
    _pingTimer->stop();
    _pingTimer->start(kPingInterval);
}

void WebSocketService::_onDisconnected(QString tenantDomain)
{
    const QDateTime now = _services.clock->now();
    // The second signal of an error and close pair stops here. Without this check one drop would
    // use up two attempts and double the delay.
    if (_lastDisconnect && _lastDisconnect->msecsTo(now) < kDisconnectDebounceMs)
        return;
    _lastDisconnect = now;
    // Saved before the flag is cleared: polling is resumed only if a greeting had stopped it. A
    // retry that never connected leaves polling as it is.
    const bool wasConnected = _connected;
    _connected = false;
    _pingTimer->stop();
    _trace->log(SyncTraceEvent::wsDisconnect, {.extra = Json{{"was_connected", wasConnected}}});
    if (wasConnected) {
        log(QStringLiteral("disconnected — resuming polling"));
        if (auto engine = _services.engine.lock())
            engine->startPeriodicSync();
    }
    // Nothing is armed any more after the last attempt; only another call to connect resets the
    // count and tries again.
    if (_reconnectAttempts >= kMaxReconnectAttempts) {
        log(QStringLiteral("max reconnect attempts reached — staying on polling"));
        return;
    }
    ++_reconnectAttempts;
    // The delay doubles and then stays at the cap: attempts 1 to 4 wait 2, 4, 8 and 16 seconds,
    // attempts 5 to 10 wait 30 each. That makes 210 seconds of waiting before the retries end.
    const int delay = _reconnectAttempts >= 5 ? kMaxReconnectDelaySecs
                                              : std::min(1 << _reconnectAttempts, kMaxReconnectDelaySecs);
    log(QStringLiteral("reconnecting in ") + QString::number(delay) + QStringLiteral("s (attempt ")
        + QString::number(_reconnectAttempts) + QLatin1Char(')'));
    _reconnectTimer->stop();
    _reconnectDomain = tenantDomain;
    _reconnectTimer->start(std::chrono::seconds(delay));
}

// ---- application events ----

void WebSocketService::_handleEntityChanged(Json data)
{
    std::optional<QString> type;
    std::optional<QString> action;
    Json entityId;
    qint64 sequence = 0;
    // The four fields are all read before any state changes, so an exception here leaves
    // _lastSequence as it was. A missing sequence becomes 0, which never raises the stored number.
    try {
        const Json event = decodeEventData(data);
        type = strictTextAt(event, "entityType");
        action = strictTextAt(event, "action");
        entityId = event.contains("entityId") ? event["entityId"] : Json();
        sequence = strictIntAt(event, "sequence").value_or(0);
    } catch (...) {
        log(QStringLiteral("entity event parse error: ") + exceptionText(std::current_exception()));
        return;
    }
    // The sequence guards only the bookkeeping, not the work. With 41 held, event 42 is recorded
    // and saved; a late event 40 leaves 42 in place but still leads to its delete or pull below.
    if (sequence > _lastSequence) {
        _lastSequence = sequence;
        std::weak_ptr<WebSocketService> weak = weak_from_this();
        _startTask(QStringLiteral("live channel sequence"), [weak]() -> QCoro::Task<void> {
            if (auto self = weak.lock()) {
                auto persist = self->_persistSequence();
                co_await persist;
            }
        });
    }
    if (!type)
        return;
    std::weak_ptr<WebSocketService> weak = weak_from_this();
    // A deletion needs only the id, so the row goes at once, with no pull and no random wait. A
    // deletion without an id falls through to an ordinary pull of the type.
    if (action == QLatin1String("deleted") && !entityId.is_null()) {
        // A string id is used without its JSON quotes, while a number such as 17 becomes the text
        // "17".
        const QString id = entityId.is_string() ? jsonString(entityId) : toJsonText(entityId);
        log(QStringLiteral("immediate delete ") + *type + QLatin1Char('/') + id + QStringLiteral(" (seq=")
            + QString::number(sequence) + QLatin1Char(')'));
        const QString entityType = *type;
        _startTask(QStringLiteral("live channel delete"), [weak, entityType, id]() -> QCoro::Task<void> {
            if (auto self = weak.lock()) {
                auto remove = self->_deleteLocal(entityType, id);
                co_await remove;
            }
        });
        return;
    }
    const QString entityType = *type;
    _startTask(QStringLiteral("live channel pull"), [weak, entityType, sequence]() -> QCoro::Task<void> {
        if (auto self = weak.lock()) {
            auto pull = self->_pullEntityAfterDelay(entityType, sequence);
            co_await pull;
        }
    });
}

QCoro::Task<void> WebSocketService::_deleteLocal(QString entityType, QString serverId)
{
    try {
        std::shared_ptr<PullService> pull = _services.pull();
        auto remove = pull->deleteLocalByServerId(entityType, serverId, _token());
        co_await remove;
    } catch (...) {
        // A failed delete is logged and ends here; nothing in this method tries it again.
        log(QStringLiteral("real-time delete failed: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<void> WebSocketService::_pullEntityAfterDelay(QString entityType, qint64 sequence)
{
    // Spread out: every device of the tenant hears the same notice at the same moment.
    const std::shared_ptr<Clock> clock = _services.clock;
    try {
        // The wait ends early with CancelledError when the session's token is cancelled, and the
        // pull is then skipped. Each notice waits by itself, so two notices for one type make two
        // calls to the engine.
        auto wait = clock->sleep(_services.entityPullDelay(), _token());
        co_await wait;
    } catch (const CancelledError &) {
        co_return; // signed out or another tenant meanwhile
    }
    log(QStringLiteral("sync ") + entityType + QStringLiteral(" (seq=") + QString::number(sequence) + QLatin1Char(')'));
    if (auto engine = _services.engine.lock()) {
        auto pull = engine->syncEntityByName(entityType);
        co_await pull;
    }
}

void WebSocketService::_handleEntitiesRefreshed(Json data)
{
    try {
        const Json event = decodeEventData(data);
        const std::optional<QString> type = strictTextAt(event, "entityType");
        if (!type)
            return;
        log(QStringLiteral("bulk refresh ") + *type);
        // Only the engine is captured, as this pull needs nothing from the channel. Unlike
        // entity.changed it starts without a random wait and leaves _lastSequence alone.
        std::weak_ptr<SyncEngine> engine = _services.engine;
        const QString entityType = *type;
        _startTask(QStringLiteral("live channel bulk refresh"), [engine, entityType]() -> QCoro::Task<void> {
            if (auto e = engine.lock()) {
                auto pull = e->syncEntityByName(entityType);
                co_await pull;
            }
        });
    } catch (...) {
        debugLog(QStringLiteral("WebSocket.entitiesRefreshed"),
                 QStringLiteral("decode/dispatch failed: ") + exceptionText(std::current_exception()));
    }
}

void WebSocketService::_handleContactBalanceChanged(Json data)
{
    Json event;
    try {
        event = decodeEventData(data);
    } catch (...) {
        log(QStringLiteral("contact.balance_changed parse error: ") + exceptionText(std::current_exception()));
        return;
    }
    const std::optional<QString> contactId = jsonTextAt(event, "contact_id");
    // Without a contact there is no balance to mark, so neither the invalidation nor the sync
    // cycle is started.
    if (!contactId || contactId->isEmpty())
        return;
    log(QStringLiteral("contact.balance_changed for ") + *contactId + QStringLiteral(" (ap=") + shown(event, "ap_balance")
        + QStringLiteral(", reason=") + shown(event, "reason") + QLatin1Char(')'));
    // The balance is marked out of date at once, ahead of the slower cycle below. A failure in the
    // callback must not keep that cycle from starting.
    if (_services.invalidateSupplierBalance) {
        try {
            _services.invalidateSupplierBalance(*contactId);
        } catch (...) {
            // a balance nobody shows is recomputed when it is next read
        }
    }
    std::weak_ptr<SyncEngine> engine = _services.engine;
    _startTask(QStringLiteral("live channel balance cycle"), [engine]() -> QCoro::Task<void> {
        auto e = engine.lock();
        if (!e)
            co_return;
        try {
            auto cycle = e->fullSync();
            co_await cycle;
        } catch (...) {
            // the cycle reports its own failure
        }
    });
}

// ---- the sequence ----

QString WebSocketService::_seqPrefsKey() const
{
    // The slug "acme" gives "ws_last_sequence_acme", which keeps the tenants' numbers apart in the
    // one store.
    return kSequenceKeyPrefix + _tenantSlug.value_or(QString());
}

QCoro::Task<void> WebSocketService::_persistSequence()
{
    try {
        // Key and number are copied before the write is awaited, so a close or a change of tenant
        // meanwhile cannot pair one tenant's key with another's sequence.
        const QString key = _seqPrefsKey();
        const qint64 sequence = _lastSequence;
        PreferenceStore &store = PreferenceStore::instance();
        const qint64 stored = store.integer(key).value_or(0);
        // The stored number only moves up: with 50 stored, a call that holds 48 writes nothing.
        if (stored < sequence) {
            auto write = store.setInt(key, sequence);
            co_await write;
        }
    } catch (...) {
        // the next event writes it again
    }
}

QCoro::Task<void> WebSocketService::_loadPersistedSequence()
{
    try {
        const qint64 stored = PreferenceStore::instance().integer(_seqPrefsKey()).value_or(0);
        // The larger number wins, so a live event that has already raised the sequence is not
        // undone by an older stored value.
        _lastSequence = std::max(_lastSequence, stored);
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> WebSocketService::_catchUpMissedEvents()
{
    std::shared_ptr<WebSocketService> self = shared_from_this();
    // Kept from the start, so the checks after each wait refer to the session that began this
    // catch-up, even if _token() would return another one by then.
    const std::shared_ptr<CancelToken> token = _token();
    try {
        // The number in memory is preferred after a reconnect, and the store is read only when
        // there is none. If that gives 0 too, there is no starting point and no request is made.
        if (_lastSequence == 0) {
            auto load = _loadPersistedSequence();
            co_await load;
            if (_lastSequence == 0)
                co_return;
        }
        std::shared_ptr<HttpClient> client = _services.tenantClient();
        HttpRequest request = HttpRequest::get(QStringLiteral("/sync/events-since/") + QString::number(_lastSequence));
        request.withCancelToken(_token());
        auto send = client->send(request);
        const HttpResponse response = co_await send;
        if (token->isCancelled())
            co_return; // the session ended: its sequence is not this one's
        // A missing or null "events" counts as an empty list; any other value that is not a list
        // is an error.
        Json events = Json::array();
        if (response.data.is_object() && response.data.contains("events") && !response.data["events"].is_null())
            events = response.data["events"];
        if (!events.is_array())
            throw std::runtime_error("\"events\" is not a list");
        if (events.empty())
            co_return;
        log(QStringLiteral("catch-up ") + QString::number(events.size()) + QStringLiteral(" missed events"));
        // Each type is pulled once, in order of first appearance: events for contact, order,
        // contact give two pulls, contact and then order.
        std::vector<QString> types;
        for (const Json &event : events) {
            if (!event.is_object())
                throw std::runtime_error("an event is not an object");
            // Taking the maximum makes the result independent of the order in which the server
            // lists the events.
            self->_lastSequence = std::max(self->_lastSequence, strictIntAt(event, "sequence").value_or(0));
            const std::optional<QString> type = jsonTextAt(event, "entity_type");
            if (type && std::find(types.begin(), types.end(), *type) == types.end())
                types.push_back(*type);
        }
        auto persist = self->_persistSequence();
        co_await persist;
        // The pulls run one after another. Engine and token are checked again before each, so a
        // sign-out during one pull stops the remaining ones.
        for (const QString &type : types) {
            auto engine = self->_services.engine.lock();
            if (!engine || token->isCancelled())
                co_return;
            auto pull = engine->syncEntityByName(type);
            co_await pull;
        }
    } catch (...) {
        // Failures after a cancelled session are expected and stay out of the log.
        if (!token->isCancelled())
            log(QStringLiteral("catch-up failed: ") + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
