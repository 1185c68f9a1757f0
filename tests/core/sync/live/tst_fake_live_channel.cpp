// The live-update side of the fake tenant, driven by a real WebSocket client and the real HTTP
// client: the Pusher protocol 7 handshake, the private channel's authorisation through
// "/broadcasting/auth", keep-alive pings and events pushed by the server.
#include "core/api/http_client.h"
#include "support/fake_tenant.h"
#include "support/test_main.h"

#include <QTest>
#include <QWebSocket>

using namespace velmora;
using namespace velmora::test;

namespace {

// A client that keeps every message it receives.
class Listener {
public:
    explicit Listener(const QUrl &url)
    {
        // Connected before open() so that the greeting can't be missed. The handler captures this,
        // so a Listener has to stay where it was built. Text that isn't valid JSON is dropped and
        // never reaches next().
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            if (auto json = parseJson(text))
                messages.push_back(*json);
        });
        socket.open(url);
    }
    // Closes the socket at once, without a closing handshake, while the message list the handler
    // writes to still exists; members are destroyed only after this body.
    ~Listener() { socket.abort(); }

    // The next message not yet taken, once it has arrived (null when none came in time).
    Json next()
    {
        // Waiting runs the event loop, which lets the handler above add messages. One that has
        // already arrived is returned without delay; otherwise the wait ends after ten seconds.
        if (!QTest::qWaitFor([this] { return messages.size() > taken; }, 10'000))
            return nullptr;
        // Messages stay in the list and only the index moves on, so replies are read in order of
        // arrival and none is skipped.
        return messages[taken++];
    }
    void send(const Json &message) { socket.sendTextMessage(toJsonText(message)); }

    QWebSocket socket;
    std::vector<Json> messages;
    // Index of the next unread message; equal to messages.size() when everything has been read.
    size_t taken = 0;
};

// The greeting's data is JSON kept inside a JSON string, so it is parsed a second time here.
// get<std::string>() throws on another type, which is why the test checks is_string() first. Text
// that doesn't parse gives an empty id.
QString socketIdOf(const Json &established)
{
    const auto data = parseJson(QString::fromStdString(established["data"].get<std::string>()));
    return data ? QString::fromStdString((*data)["socket_id"].get<std::string>()) : QString();
}

} // namespace

class FakeLiveChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aClientCompletesTheHandshakeAndReceivesPushedEvents()
    {
        FakeTenant tenant;
        QVERIFY(tenant.start());
        HttpClientOptions options;
        // The request paths below, such as "/sync/events-since/0", are given relative to this
        // prefix.
        options.baseUrl = tenant.baseUrl().toString() + QStringLiteral("/api/v1");
        auto http = HttpClient::create(options);

        Listener client(tenant.live().url());
        // The greeting must be read first: it is the first message in the list, and it brings the
        // socket id that the authorisation request needs.
        const Json established = client.next();
        QCOMPARE(toJsonText(established["event"]), toJsonText(Json("pusher:connection_established")));
        QVERIFY2(established["data"].is_string(), "the greeting's data is a JSON text");
        const QString socketId = socketIdOf(established);
        QVERIFY(!socketId.isEmpty());

        const QString channel = FakeTenant::tenantChannel(QStringLiteral("shop"));
        // The authorisation is asked for this socket id and this channel together, and the
        // returned "auth" value goes unchanged into the subscribe message.
        const auto auth = sendAndWait(http, HttpRequest::post(QStringLiteral("/broadcasting/auth"),
                                                             Json{{"socket_id", socketId.toStdString()},
                                                                  {"channel_name", channel.toStdString()}}));
        QCOMPARE(auth.status(), 200);
        client.send(Json{{"event", "pusher:subscribe"},
                         {"data", {{"auth", auth.response->data["auth"]}, {"channel", channel.toStdString()}}}});
        const Json subscribed = client.next();
        QCOMPARE(toJsonText(subscribed["event"]), toJsonText(Json("pusher_internal:subscription_succeeded")));
        QCOMPARE(toJsonText(subscribed["channel"]), toJsonText(Json(channel.toStdString())));
        // Checks the server's own list as well, since the reply alone shows only what the client
        // was told.
        QCOMPARE(tenant.live().subscribedChannels(), QStringList{channel});

        client.send(Json{{"event", "pusher:ping"}, {"data", Json::object()}});
        QCOMPARE(toJsonText(client.next()["event"]), toJsonText(Json("pusher:pong")));

        // The returned sequence is kept to compare with the catch-up log further down. This is the
        // first event of a fresh tenant, so the expected payload has sequence 1.
        const qint64 sequence = tenant.live().pushEntityChanged(channel, QStringLiteral("products"),
                                                                QStringLiteral("updated"), Json(1000));
        const Json event = client.next();
        QCOMPARE(toJsonText(event["event"]), toJsonText(Json("entity.changed")));
        QCOMPARE(toJsonText(event["channel"]), toJsonText(Json(channel.toStdString())));
        const auto data = parseJson(QString::fromStdString(event["data"].get<std::string>()));
        QVERIFY(data);
        // The literal is parsed and written out again, so its spacing doesn't matter while the
        // types do: entityId has to be the number 1000, not a string.
        QCOMPARE(toJsonText(*data), toJsonText(Json::parse(R"({"entityType":"products","action":"updated","entityId":1000,"sequence":1})")));

        // The missed-events catch-up answers from the same log.
        const auto missed = sendAndWait(http, HttpRequest::get(QStringLiteral("/sync/events-since/0")));
        QCOMPARE(missed.response->data["events"].size(), size_t(1));
        QCOMPARE(missed.response->data["events"][0]["sequence"].get<qint64>(), sequence);
        // The number in the path is the last sequence already seen and is itself left out: after 0
        // the log gives the one event, after 1 it gives none.
        QCOMPARE(sendAndWait(http, HttpRequest::get(QStringLiteral("/sync/events-since/1"))).response->data["events"].size(),
                 size_t(0));
    }

    // Covers two refusals at different stages. A bad "auth" value is refused with 4009 after a
    // normal greeting, while an unknown key in the URL gets 4001 in place of the greeting.
    void aWrongAuthOrKeyIsRefused()
    {
        FakeTenant tenant;
        QVERIFY(tenant.start());
        Listener client(tenant.live().url());
        QCOMPARE(toJsonText(client.next()["event"]), toJsonText(Json("pusher:connection_established")));
        client.send(Json{{"event", "pusher:subscribe"},
                         {"data", {{"auth", "fake-key:forged"}, {"channel", "private-tenant.shop"}}}});
        const Json refused = client.next();
        QCOMPARE(toJsonText(refused["event"]), toJsonText(Json("pusher:error")));
        QCOMPARE(toJsonText(refused["data"]["code"]), toJsonText(Json(4009)));
        // The refused channel must not have been recorded on the server either.
        QCOMPARE(tenant.live().subscribedChannels(), QStringList{});
        // Nobody subscribed, so a pushed event reaches no one.
        QCOMPARE(tenant.live().push(QStringLiteral("private-tenant.shop"), QStringLiteral("entity.changed"), Json::object()), 0);

        // Only the path changes, so the second client reaches the same server and differs by its
        // key alone.
        QUrl wrongKey = tenant.live().url();
        wrongKey.setPath(QStringLiteral("/app/other-key"));
        Listener stranger(wrongKey);
        const Json error = stranger.next();
        QCOMPARE(toJsonText(error["event"]), toJsonText(Json("pusher:error")));
        QCOMPARE(toJsonText(error["data"]["code"]), toJsonText(Json(4001)));
        // The error message is read before the connection has necessarily ended, so the closing is
        // waited for rather than checked at once.
        QVERIFY(QTest::qWaitFor([&] { return stranger.socket.state() == QAbstractSocket::UnconnectedState; }, 10'000));
    }
};

VELMORA_TEST_GUILESS_MAIN(FakeLiveChannelTest)
#include "tst_fake_live_channel.moc"
