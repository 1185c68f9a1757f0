/*
 * Runs a loopback WebSocket server around one list of connections, each with its socket id and
 * channels. _accept() checks a new socket's address, registers it and greets it; from then on
 * _onMessage() records what the client sends and edits that connection's channels, which push()
 * reads to choose the receivers. start() has to come before url(), since the address holds the
 * port that was picked. All of this is driven by Qt signals, so the event loop must run for a
 * client to get an answer.
 */
#include "support/fake_live_channel.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace velmora::test {

namespace {
// Here "data" is a nested object, unlike the greeting and pushed events, whose "data" is JSON
// encoded as a string.
Json error(int code, const QString &message)
{
    return Json{{"event", "pusher:error"}, {"data", Json{{"code", code}, {"message", message.toStdString()}}}};
}
} // namespace

FakeLiveChannel::FakeLiveChannel(QString appKey, QString secret, QObject *parent)
    : QObject(parent), _appKey(std::move(appKey)), _secret(std::move(secret))
{
    _server = new QWebSocketServer(QStringLiteral("fake live channel"), QWebSocketServer::NonSecureMode, this);
    connect(_server, &QWebSocketServer::newConnection, this, &FakeLiveChannel::_accept);
}

FakeLiveChannel::~FakeLiveChannel()
{
    for (auto &c : _connections) {
        if (c.socket)
            c.socket->abort();
    }
}

bool FakeLiveChannel::start()
{
    // Port 0 lets the system choose, so test processes running side by side do not compete for one
    // number.
    return _server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeLiveChannel::port() const
{
    return _server->serverPort();
}

QUrl FakeLiveChannel::url(const QString &client) const
{
    QUrl u(QStringLiteral("ws://127.0.0.1:%1/app/%2").arg(port()).arg(_appKey));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), client);
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1.0"));
    u.setQuery(query);
    return u;
}

QString FakeLiveChannel::authFor(const QString &socketId, const QString &channel) const
{
    // For socket "1001.7919" and channel "private-a" the signed text is "1001.7919:private-a"; the
    // digest becomes 64 hex digits after the key and a colon.
    const QByteArray signature = QMessageAuthenticationCode::hash((socketId + QLatin1Char(':') + channel).toUtf8(),
                                                                  _secret.toUtf8(), QCryptographicHash::Sha256)
                                     .toHex();
    return _appKey + QLatin1Char(':') + QString::fromLatin1(signature);
}

QStringList FakeLiveChannel::subscribedChannels() const
{
    // Lists are joined without removing duplicates, so a channel held by two connections appears
    // twice.
    QStringList out;
    for (const auto &c : _connections)
        out << c.channels;
    out.sort();
    return out;
}

void FakeLiveChannel::_accept()
{
    // One signal may stand for several waiting sockets, so the loop drains the queue until it
    // yields null.
    while (QWebSocket *socket = _server->nextPendingConnection()) {
        socket->setParent(this);
        const QUrl requested = socket->requestUrl();
        const QUrlQuery query(requested);
        // Connected before the checks below, so that a refused socket is deleted too, although it
        // has no entry to erase. Entries whose QPointer has gone null are dropped in the same
        // pass.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            _connections.erase(std::remove_if(_connections.begin(), _connections.end(),
                                              [socket](const Connection &c) { return c.socket == socket || !c.socket; }),
                               _connections.end());
            socket->deleteLater();
        });
        if (requested.path() != QStringLiteral("/app/") + _appKey) {
            _send(socket, error(4001, QStringLiteral("App key not in this cluster")));
            socket->close(QWebSocketProtocol::CloseCodeNormal);
            continue;
        }
        if (query.queryItemValue(QStringLiteral("protocol")) != QStringLiteral("7")) {
            _send(socket, error(4007, QStringLiteral("Unsupported protocol version")));
            socket->close(QWebSocketProtocol::CloseCodeNormal);
            continue;
        }
        ++_lastSocket;
        // Ids follow from the counter and so repeat from run to run: the first accepted client
        // gets "1001.7919", the second "1002.15838". Refused sockets do not advance it.
        const QString socketId = QStringLiteral("%1.%2").arg(1000 + _lastSocket).arg((_lastSocket * 7919) % 1000000);
        _connections.push_back({socket, socketId, {}});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { _onMessage(socket, text); });
        // Encoded to text before it goes into the message, so a client has to parse "data" a
        // second time.
        const Json data{{"socket_id", socketId.toStdString()}, {"activity_timeout", 30}};
        _send(socket, Json{{"event", "pusher:connection_established"}, {"data", toJsonText(data).toStdString()}});
        Q_EMIT clientConnected(socketId);
    }
}

FakeLiveChannel::Connection *FakeLiveChannel::_connectionOf(QWebSocket *socket)
{
    // The pointer refers into the vector and holds only until an entry is added or erased.
    for (auto &c : _connections) {
        if (c.socket == socket)
            return &c;
    }
    return nullptr;
}

void FakeLiveChannel::_onMessage(QWebSocket *socket, const QString &text)
{
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object()) {
        _send(socket, error(4200, QStringLiteral("Invalid message format")));
        return;
    }
    const Json &message = *parsed;
    // Recorded before the event is looked at, so received() also holds subscriptions that are then
    // refused and events that get no answer. Text that is not a JSON object never gets here.
    _received.push_back(message);
    Q_EMIT messageReceived(message);
    // Looked up after the signal, because a slot may drop connections and so invalidate a pointer
    // taken earlier.
    Connection *connection = _connectionOf(socket);
    if (!connection)
        return;
    const std::string event = message.value("event", "");
    const Json data = message.contains("data") ? message["data"] : Json::object();
    if (event == "pusher:ping") {
        _send(socket, Json{{"event", "pusher:pong"}, {"data", Json::object()}});
    } else if (event == "pusher:subscribe") {
        // A "data" that is not an object leaves the channel empty, which ends in the 4200 reply
        // below.
        const QString channel = data.is_object() ? QString::fromStdString(data.value("channel", "")) : QString();
        const QString auth = data.is_object() && data.contains("auth") && data["auth"].is_string()
                                 ? QString::fromStdString(data["auth"].get<std::string>())
                                 : QString();
        if (channel.isEmpty()) {
            _send(socket, error(4200, QStringLiteral("A subscription needs a channel")));
            return;
        }
        // The expected text is computed from this connection's own socket id, so one issued for
        // another socket does not match. Other channel names are accepted without looking at
        // "auth".
        if (channel.startsWith(QStringLiteral("private-")) && auth != authFor(connection->socketId, channel)) {
            _send(socket, error(4009, QStringLiteral("Connection is unauthorized")));
            return;
        }
        // Subscribing again adds no second entry, but is still answered and signalled.
        if (!connection->channels.contains(channel))
            connection->channels << channel;
        _send(socket, Json{{"event", "pusher_internal:subscription_succeeded"},
                           {"channel", channel.toStdString()},
                           {"data", "{}"}});
        // Emitted after the channel is listed, because waitForSubscription() checks the list again
        // when this signal wakes it.
        Q_EMIT subscribed(channel);
    } else if (event == "pusher:unsubscribe") {
        if (data.is_object())
            connection->channels.removeAll(QString::fromStdString(data.value("channel", "")));
    }
    // Anything else (client events among them) is ignored, as the endpoint does.
}

void FakeLiveChannel::_send(QWebSocket *socket, const Json &message)
{
    if (socket)
        socket->sendTextMessage(toJsonText(message));
}

int FakeLiveChannel::push(const QString &channel, const QString &event, const Json &data)
{
    const Json message{{"event", event.toStdString()},
                       {"channel", channel.toStdString()},
                       {"data", toJsonText(data).toStdString()}};
    int sent = 0;
    for (auto &c : _connections) {
        if (c.socket && c.channels.contains(channel)) {
            _send(c.socket, message);
            ++sent;
        }
    }
    return sent;
}

qint64 FakeLiveChannel::pushEntityChanged(const QString &channel, const QString &entityType, const QString &action,
                                          const Json &entityId)
{
    // The event is logged before it is pushed and whether or not a connection receives it, so a
    // client that was offline can still find it through eventsSince(). The log uses snake_case
    // keys, the pushed event camelCase ones.
    const qint64 sequence = ++_sequence;
    _eventLog.push_back(Json{{"sequence", sequence},
                             {"entity_type", entityType.toStdString()},
                             {"action", action.toStdString()},
                             {"entity_id", entityId}});
    push(channel, QStringLiteral("entity.changed"),
         Json{{"entityType", entityType.toStdString()},
              {"action", action.toStdString()},
              {"entityId", entityId},
              {"sequence", sequence}});
    return sequence;
}

Json FakeLiveChannel::eventsSince(qint64 sequence) const
{
    Json events = Json::array();
    for (const auto &e : _eventLog) {
        // Strictly greater: with events 1 to 3 logged, 1 gives events 2 and 3, and 0 gives all of
        // them.
        if (e["sequence"].get<qint64>() > sequence)
            events.push_back(e);
    }
    return events;
}

void FakeLiveChannel::disconnectAll()
{
    // Iterates over a copy, because the disconnected handler erases from _connections and would
    // invalidate a loop over the member.
    const auto connections = _connections;
    for (const auto &c : connections) {
        if (c.socket)
            c.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    }
}

QCoro::Task<void> FakeLiveChannel::waitForSubscription(QString channel)
{
    // The signal fires for any channel, hence the new check after each wake-up. The name is taken
    // by value so that it lives in the coroutine across suspensions.
    while (!subscribedChannels().contains(channel)) {
        auto next = qCoro(this, &FakeLiveChannel::subscribed);
        co_await next;
    }
}

bool FakeLiveChannel::waitForSubscribed(const QString &channel, std::chrono::milliseconds timeout)
{
    // qWaitFor keeps processing events while it waits, which lets a server and client on this
    // thread make progress; it gives false once the timeout passes.
    return QTest::qWaitFor([&] { return subscribedChannels().contains(channel); }, int(timeout.count()));
}

} // namespace velmora::test
