#pragma once

// The live-update side of the fake tenant: a WebSocket server on 127.0.0.1 that speaks the Pusher
// protocol 7 in JSON messages, as the tenant's live-update endpoint does.
//
// - A client connects to "ws://127.0.0.1:<port>/app/<key>?protocol=7&client=…&version=…" (url()).
//   A wrong key or protocol gets "pusher:error" (4001, 4007) and the connection is closed.
// - The server greets with "pusher:connection_established", whose "data" is a JSON text holding
//   "socket_id" and "activity_timeout".
// - "pusher:ping" is answered with "pusher:pong".
// - "pusher:subscribe" {"channel", "auth"}: a "private-" channel needs the auth text that the HTTP
//   side's "/broadcasting/auth" gives for that socket and channel (authFor()); it is answered with
//   "pusher_internal:subscription_succeeded", a wrong auth with "pusher:error" 4009.
// - push() sends an event to every connection subscribed to a channel, its "data" as a JSON text;
//   pushEntityChanged() sends "entity.changed" with the next sequence number and keeps it in the
//   event log that "/sync/events-since/{sequence}" answers from.

#include "core/platform/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <map>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace velmora::test {

class FakeLiveChannel : public QObject {
    Q_OBJECT
public:
    explicit FakeLiveChannel(QString appKey = QStringLiteral("fake-key"),
                             QString secret = QStringLiteral("fake-secret"), QObject *parent = nullptr);
    ~FakeLiveChannel() override;

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    quint16 port() const;
    QString appKey() const { return _appKey; }
    // The address a client opens: the endpoint path with the key and the protocol query.
    QUrl url(const QString &client = QStringLiteral("velmora")) const;

    // The "auth" text for a socket and a channel: "<key>:<hex HMAC-SHA256 of "socket_id:channel">".
    QString authFor(const QString &socketId, const QString &channel) const;

    int connectionCount() const { return int(_connections.size()); }
    // The channels subscribed over all connections, sorted.
    QStringList subscribedChannels() const;
    // Every message the clients sent, in arrival order.
    const std::vector<Json> &received() const { return _received; }

    // Sends the event to every connection subscribed to the channel; returns how many got it.
    int push(const QString &channel, const QString &event, const Json &data);
    // Sends "entity.changed" {"entityType", "action", "entityId", "sequence"} with the next sequence
    // (from 1 up) and returns that sequence.
    qint64 pushEntityChanged(const QString &channel, const QString &entityType, const QString &action,
                             const Json &entityId);
    // The entity events sent so far, each {"sequence", "entity_type", "action", "entity_id"}.
    const std::vector<Json> &eventLog() const { return _eventLog; }
    // The logged events after the sequence, in order.
    Json eventsSince(qint64 sequence) const;

    // Closes every connection, as a server restart would.
    void disconnectAll();

    // Completes once a connection has subscribed to the channel (at once when one has).
    QCoro::Task<void> waitForSubscription(QString channel);
    bool waitForSubscribed(const QString &channel, std::chrono::milliseconds timeout = std::chrono::seconds(10));

Q_SIGNALS:
    void clientConnected(const QString &socketId);
    void subscribed(const QString &channel);
    void messageReceived(const velmora::Json &message);

private:
    struct Connection {
        QPointer<QWebSocket> socket;
        QString socketId;
        QStringList channels;
    };
    void _accept();
    void _onMessage(QWebSocket *socket, const QString &text);
    void _send(QWebSocket *socket, const Json &message);
    Connection *_connectionOf(QWebSocket *socket);

    QString _appKey;
    QString _secret;
    QWebSocketServer *_server = nullptr;
    std::vector<Connection> _connections;
    std::vector<Json> _received;
    std::vector<Json> _eventLog;
    qint64 _sequence = 0;
    int _lastSocket = 0;
};

} // namespace velmora::test
