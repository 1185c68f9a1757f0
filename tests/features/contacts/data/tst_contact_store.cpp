// Contacts entered on the device: what create, update and delete store, what they send the fake
// tenant on 127.0.0.1 or queue, what the real sync engine later pushes, and the live lists the
// pickers read. The end-to-end cases finish with the local table compared with the server's.
#include "../contact_fixture.h"
#include "core/sync/push/edited_fields.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// These tests act through the contacts repository, then read three places to see what happened:
// the local row, the sync queue and the requests the fake tenant recorded. A create made online is
// sent at once, whereas the updates and deletes here wait in the queue even while online, so a
// test sets the monitor before its first call. Where a test goes end to end, a push empties the
// queue and expectServerAgrees() then compares both sides. All of them share one fixture, opened
// before and closed after each test function and data row, so no row sees another's contacts.
class ContactStoreTest : public QObject {
    Q_OBJECT

    ContactFixture _f;

    // Blocks until the repository's task ends and hands back the local id, which is what
    // contactRow() and the update and delete calls take.
    QString create(ContactFields fields) { return result(_f.contacts->create(std::move(fields))); }
    // The e-mail is an empty string rather than an absent value. The tests expect NULL in its
    // column and no email key in the create payload, so empty counts as absent. The balance of 25
    // is kept in the local row and does not appear in the payloads checked below.
    static ContactFields ali()
    {
        return {.name = QStringLiteral("Ali"), .phone = QStringLiteral("0599"), .email = QString(), .isCustomer = true, .balance = 25};
    }
    // The local rows with a server id agree with the server's records.
    void expectServerAgrees()
    {
        // Each pair is the server's field followed by the local column. The server's name_en is
        // held against the local name, which the payloads send as both name_ar and name_en.
        // Balance is left out because those payloads do not carry it, so the server has nothing to
        // match it with.
        const QStringList differences = result(_f.tenant->compareWithLocal(
            _f.db, QStringLiteral("contacts"), QStringLiteral("contacts"),
            {{QStringLiteral("name_en"), QStringLiteral("name")},
             {QStringLiteral("phone"), QStringLiteral("phone")},
             {QStringLiteral("email"), QStringLiteral("email")},
             {QStringLiteral("address"), QStringLiteral("address")},
             {QStringLiteral("tax_number"), QStringLiteral("tax_number")},
             {QStringLiteral("is_customer"), QStringLiteral("is_customer")},
             {QStringLiteral("is_supplier"), QStringLiteral("is_supplier")},
             {QStringLiteral("is_employee"), QStringLiteral("is_employee")}}));
        // QVERIFY2 returns from this helper only: the test is marked as failed, but its body
        // carries on. Callers therefore make this their last step, with nothing after it that
        // relies on the two sides agreeing.
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
    // Keeps the order of the rows, so comparing the result with a list checks the sorting as well
    // as the contents.
    QStringList names(const std::vector<Contact> &rows)
    {
        QStringList out;
        for (const Contact &c : rows)
            out << c.name;
        return out;
    }
    // The first delivery of a live list.
    template <typename Subscribe> QStringList firstDelivery(Subscribe subscribe)
    {
        // The optional tells a delivery of no rows from no delivery at all. It is declared before
        // the subscription, so it is destroyed after it, and the handler's reference stays valid
        // for as long as the subscription lives.
        std::optional<QStringList> got;
        WatchSubscription live = subscribe([&](std::vector<Contact> rows) { got = names(rows); });
        // qWaitFor runs the event loop while it waits. On a timeout the marker text is returned
        // instead of an empty list, so a test that expects an empty list cannot pass just because
        // nothing arrived.
        if (!QTest::qWaitFor([&] { return got.has_value(); }))
            return {QStringLiteral("<no delivery>")};
        return *got;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, and does not run the test
    // itself when this check fails.
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void offlineCreateQueuesItsPayloadWithTheRowsKey()
    {
        // Going offline has to come before the create, or the contact would be sent directly and
        // its queue entry settled before it could be examined.
        _f.monitor->setOnline(false);
        const QString id = create(ali());
        const QueryRow row = _f.contactRow(id);
        QCOMPARE(row.read<QString>(u"name"), QStringLiteral("Ali"));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QVERIFY(row.value(u"server_id").isNull());
        QVERIFY(row.value(u"email").isNull());
        QCOMPARE(row.read<double>(u"balance"), 25.0);
        // The key is made with the row and repeated in the queue entry and in the payload, so
        // whichever way the create finally reaches the server it can be recognised as the same
        // one.
        const QString key = row.read<QString>(u"idempotency_key");
        QVERIFY(!key.isEmpty());

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/contacts"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("POST"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("contact"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[0].read<qint64>(u"priority"), qint64(1));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), key);
        // Compared as text, so the order of the keys is pinned too. The empty e-mail is left out
        // rather than sent as null, unlike in an update, and the balance is absent.
        QCOMPARE(queued[0].read<QString>(u"payload"),
                 QStringLiteral(R"({"name_ar":"Ali","name_en":"Ali","is_customer":true,"is_supplier":false,"is_employee":false,)"
                                R"("phone":"0599","contact_type":"individual","idempotency_key":")")
                     + key + QStringLiteral(R"("})"));
        QVERIFY(_f.tenant->requestsMatching(QStringLiteral("/api/v1/contacts")).isEmpty());

        QVERIFY(_f.push());
        QCOMPARE(_f.tenant->store(QStringLiteral("contacts")).size(), qsizetype(1));
        // 1000 is the id the tenant gives the first contact it stores; the endpoints expected in
        // later tests rely on it.
        QCOMPARE(_f.contactRow(id).read<QString>(u"server_id"), QStringLiteral("1000"));
        QCOMPARE(_f.contactRow(id).read<qint64>(u"synced"), qint64(1));
        expectServerAgrees();
    }

    // Wherever the accepted answer puts the id, it is stored as the text the server wrote.
    void directCreateStoresTheServersId_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QString>>("serverId");
        QTest::newRow("under data") << QByteArray(R"({"data":{"id":42}})") << std::optional<QString>(QStringLiteral("42"));
        QTest::newRow("under contact, as text") << QByteArray(R"({"contact":{"id":"9"}})") << std::optional<QString>(QStringLiteral("9"));
        QTest::newRow("at the top") << QByteArray(R"({"id":7})") << std::optional<QString>(QStringLiteral("7"));
        // A contact member that is present but null must not end the search for the id: the lookup
        // goes on to data and finds 5.
        QTest::newRow("a null contact is passed over") << QByteArray(R"({"contact":null,"data":{"id":5}})")
                                                       << std::optional<QString>(QStringLiteral("5"));
        // 9007199254740993 is 2^53 + 1. Read through a double it would become 9007199254740992, so
        // the id has to go from the answer to text without passing through floating point.
        QTest::newRow("beyond a double's integers") << QByteArray(R"({"data":{"id":9007199254740993}})")
                                                    << std::optional<QString>(QStringLiteral("9007199254740993"));
        // Accepted is enough to mark the row synced, even though its server id stays NULL.
        QTest::newRow("no id at all") << QByteArray(R"({"success":true})") << std::optional<QString>();
    }
    void directCreateStoresTheServersId()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QString>, serverId);
        // The optional is dereferenced unchecked because the rows above all hold valid JSON; a new
        // row has to do the same.
        const Json body = *parseJson(answer);
        _f.tenant->route("POST", QStringLiteral("/contacts"), [body](const RecordedRequest &) { return ScriptedResponse::json(201, body); });
        const QString id = create(ali());
        const QueryRow row = _f.contactRow(id);
        QCOMPARE(row.readNullable<QString>(u"server_id"), serverId);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        // queue() leaves out completed entries while allEntries() includes them, which is why the
        // first is empty here and the second still has one.
        QVERIFY(_f.queue().empty());
        // The create was queued with the row, and the answer settled it.
        const auto entries = _f.allEntries();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].read<QString>(u"status"), QStringLiteral("completed"));
        QCOMPARE(entries[0].read<QString>(u"idempotency_key"), row.read<QString>(u"idempotency_key"));

        const auto sent = _f.tenant->requestsTo(QStringLiteral("/api/v1/contacts"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(sent[0].header("Idempotency-Key")), row.read<QString>(u"idempotency_key"));
        // A direct send is expected to go without this header.
        QVERIFY(sent[0].header("X-Sync-Push").isEmpty());
        // The key travels twice, in the request header and in the body, and both must equal the
        // one stored with the row.
        QCOMPARE(jsonString(sent[0].json()->value("idempotency_key", Json())), row.read<QString>(u"idempotency_key"));
    }

    // While the direct create is on the wire its entry is already stored with the row, claimed for
    // the send: a process stopped then leaves the create for the push, under the same key.
    void directCreateIsQueuedBeforeItIsSent()
    {
        // Replies are held before the create starts, so the request reaches the tenant but its
        // answer cannot settle the entry before the test has looked at it.
        _f.tenant->holdReplies(QStringLiteral("/api/v1/contacts"));
        // The task is kept and not waited for: with the reply held, result() could not finish
        // here.
        auto creating = _f.contacts->create(ali());
        QVERIFY(_f.tenant->waitForRequests(QStringLiteral("/api/v1/contacts")));
        const auto sent = _f.tenant->requestsTo(QStringLiteral("/api/v1/contacts"));
        const auto onTheWire = _f.allEntries();
        QCOMPARE(onTheWire.size(), size_t(1));
        // An entry marked in_progress with a claim time is taken for sending. The later tests show
        // what follows from that: a change made meanwhile is not folded into it, and a delete does
        // not remove it.
        QCOMPARE(onTheWire[0].read<QString>(u"status"), QStringLiteral("in_progress"));
        QVERIFY(onTheWire[0].readNullable<qint64>(u"claimed_at").has_value());
        QCOMPARE(onTheWire[0].read<QString>(u"idempotency_key"), QString::fromUtf8(sent[0].header("Idempotency-Key")));
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        // Waiting for the task lets the answer be processed before the row and the entry are read
        // again.
        const QString id = result(std::move(creating));
        QCOMPARE(_f.contactRow(id).read<qint64>(u"synced"), qint64(1));
        QCOMPARE(_f.allEntries().at(0).read<QString>(u"status"), QStringLiteral("completed"));
    }

    // However the direct send goes wrong, the stored contact is queued once under the key the
    // request carried, and after the push the server holds it once.
    void failedDirectCreateIsQueuedOnceUnderItsKey_data()
    {
        QTest::addColumn<InjectedFailure>("failure");
        // A refusal is kept in the queue just like a server error or a lost connection: the
        // contact is not thrown away because its first send was turned down.
        QTest::newRow("refused with 422") << InjectedFailure::withStatus(422);
        QTest::newRow("refused with 400") << InjectedFailure::withStatus(400);
        QTest::newRow("500") << InjectedFailure::withStatus(500);
        // The hardest case: the tenant has already stored the contact when the connection drops,
        // so the push sends a create the server has handled. One record at the end shows that the
        // shared key kept it from being stored twice.
        QTest::newRow("stored, connection lost") << InjectedFailure::dropAfterHandling();
    }
    void failedDirectCreateIsQueuedOnceUnderItsKey()
    {
        QFETCH(InjectedFailure, failure);
        // Only the direct send is meant to meet the failure; the push further down has to succeed.
        _f.tenant->failNext(failure, QStringLiteral("/api/v1/contacts"));
        const QString id = create(ali());
        const auto sent = _f.tenant->requestsTo(QStringLiteral("/api/v1/contacts"));
        // One request means the create does not retry by itself. Trying again is left to the push.
        QCOMPARE(sent.size(), 1);
        QueryRow row = _f.contactRow(id);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QVERIFY(row.value(u"server_id").isNull());
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        // Were the queued entry to get a new key, the server could not tell the repeated create
        // from a second contact.
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), QString::fromUtf8(sent[0].header("Idempotency-Key")));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), row.read<QString>(u"idempotency_key"));

        QVERIFY(_f.push());
        QCOMPARE(_f.tenant->store(QStringLiteral("contacts")).size(), qsizetype(1));
        QCOMPARE(_f.contactRow(id).read<qint64>(u"synced"), qint64(1));
        expectServerAgrees();
    }

    void changeBeforeTheCreateIsSentIsFoldedIntoIt()
    {
        _f.monitor->setOnline(false);
        const QString id = create(ali());
        const QString key = _f.contactRow(id).read<QString>(u"idempotency_key");
        // A failed attempt is given another go with the new payload.
        _f.exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 3, error_message = 'boom'"));
        // An update replaces the whole set of fields rather than patching it. The phone is not
        // given here, so the stored 0599 is cleared.
        finish(_f.contacts->update(id, {.name = QStringLiteral("Ali Hassan"),
                                        .email = QStringLiteral("ali@example.com"),
                                        .isCustomer = true,
                                        .isSupplier = true,
                                        .balance = 40}));

        const QueryRow row = _f.contactRow(id);
        QCOMPARE(row.read<QString>(u"name"), QStringLiteral("Ali Hassan"));
        QVERIFY(row.value(u"phone").isNull());
        QCOMPARE(row.read<double>(u"balance"), 40.0);
        const auto queued = _f.queue();
        // Still one entry: the unsent create is rewritten in place. An update queued beside it
        // would have no server id to address yet.
        QCOMPARE(queued.size(), size_t(1));
        // Folding also resets the entry: failed becomes pending, 3 retries become 0 and the error
        // text is removed, so the new payload starts with a full set of attempts.
        QCOMPARE(queued[0].read<QString>(u"status"), QStringLiteral("pending"));
        QCOMPARE(queued[0].read<qint64>(u"retry_count"), qint64(0));
        QVERIFY(queued[0].value(u"error_message").isNull());
        // The payload is rebuilt from the new fields: phone is gone, email appears and is_supplier
        // turns true, while the key stays the one made with the row. The balance of 40 changes the
        // local row only.
        QCOMPARE(queued[0].read<QString>(u"payload"),
                 QStringLiteral(R"({"name_ar":"Ali Hassan","name_en":"Ali Hassan","is_customer":true,"is_supplier":true,)"
                                R"("is_employee":false,"email":"ali@example.com","contact_type":"individual","idempotency_key":")")
                     + key + QStringLiteral(R"("})"));

        QVERIFY(_f.push());
        QCOMPARE(_f.tenant->store(QStringLiteral("contacts")).size(), qsizetype(1));
        expectServerAgrees();
    }

    // A field the user emptied is cleared on the device and sent as null: both sides keep the same
    // contact.
    void changeOfAContactTheServerHasClearsWhatWasEmptied()
    {
        const QString id = create({.name = QStringLiteral("Ali"),
                                   .phone = QStringLiteral("0599"),
                                   .address = QStringLiteral("Main St"),
                                   .taxNumber = QStringLiteral("T-1"),
                                   .isCustomer = true});
        QCOMPARE(_f.contactRow(id).read<QString>(u"server_id"), QStringLiteral("1000"));
        // Phone and tax number are left out on purpose, the address is changed and the name stays
        // the same, which gives one example of each kind of edit.
        finish(_f.contacts->update(id, {.name = QStringLiteral("Ali"), .address = QStringLiteral("Side St"), .isCustomer = true}));

        const QueryRow row = _f.contactRow(id);
        QVERIFY(row.value(u"phone").isNull());
        QVERIFY(row.value(u"tax_number").isNull());
        QCOMPARE(row.read<QString>(u"address"), QStringLiteral("Side St"));
        // The row goes back to unsynced until the push has delivered the edit, even though the
        // device is online.
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/contacts/1000"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("PUT"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("update"));
        // What goes to the server, and beside it what the edit changed (with what it changed from),
        // for a merge should the server hold a newer copy.
        const Json payload = parseJson(queued[0].read<QString>(u"payload")).value_or(Json());
        // Unlike a create, an update names its empty fields as null, because a missing key would
        // not tell the server to clear the value. The e-mail is null as well, though it was never
        // set.
        QCOMPARE(toJsonText(EditedFields::sendable(payload)),
                 QStringLiteral(R"({"name_ar":"Ali","name_en":"Ali","is_customer":true,"is_supplier":false,"is_employee":false,)"
                                R"("phone":null,"email":null,"address":"Side St","tax_number":null,"version":1})"));
        // Holds the old values, and only of fields that changed: phone, address and tax number.
        // The e-mail was empty before and after, so it is missing here although it is sent as
        // null.
        QCOMPARE(toJsonText(EditedFields::changedOf(payload)),
                 QStringLiteral(R"({"phone":"0599","address":"Main St","tax_number":"T-1"})"));
        // The edit needs a key of its own. Under the create's key, a server that drops repeats
        // could take it for the create sent again.
        QVERIFY(queued[0].read<QString>(u"idempotency_key") != row.read<QString>(u"idempotency_key"));

        QVERIFY(_f.push());
        QCOMPARE(_f.contactRow(id).read<qint64>(u"synced"), qint64(1));
        expectServerAgrees();
    }

    // Accepted without an id and with nothing left in the queue: the change waits behind the local
    // placeholder until the row learns its server id.
    void changeWithNoCreateToFoldWaitsForTheServerId()
    {
        // The scripted answer accepts the create without naming an id, which leaves the row
        // synced, its server id NULL and no unsent create to fold a change into.
        _f.tenant->route("POST", QStringLiteral("/contacts"),
                         [](const RecordedRequest &) { return ScriptedResponse::json(201, Json{{"success", true}}); });
        const QString id = create(ali());
        QVERIFY(_f.queue().empty());
        finish(_f.contacts->update(id, {.name = QStringLiteral("Ali"), .isCustomer = true, .balance = 25}));
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        // The endpoint carries the local id between %LOCAL_ and %, in the place where the server's
        // id will go. For a local id of abc it would read /contacts/%LOCAL_abc%.
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/contacts/%LOCAL_") + id + QStringLiteral("%"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("PUT"));
        // The stored payload is compared as it is, without EditedFields::sendable(). No old values
        // stand beside the fields here, although the phone went from 0599 to null.
        QCOMPARE(queued[0].read<QString>(u"payload"),
                 QStringLiteral(R"({"name_ar":"Ali","name_en":"Ali","is_customer":true,"is_supplier":false,"is_employee":false,)"
                                R"("phone":null,"email":null,"address":null,"tax_number":null,"version":1})"));
    }

    void changeOfAMissingContactDoesNothing()
    {
        // An unknown id is not an error, but the update must not insert a row or queue a request
        // for it either.
        finish(_f.contacts->update(QStringLiteral("nobody"), {.name = QStringLiteral("X")}));
        QVERIFY(_f.queue().empty());
        QVERIFY(_f.rows(QStringLiteral("SELECT id FROM contacts")).empty());
    }

    void deleteRemovesTheRowAndTellsTheServerOnlyWhatItHas_data()
    {
        QTest::addColumn<bool>("online");
        // Being online gives the contact a server id during the create, so the server has to be
        // told about the delete. Offline, the create is still waiting, and removing its entry is
        // enough.
        QTest::newRow("on the server") << true;
        QTest::newRow("never sent") << false;
    }
    void deleteRemovesTheRowAndTellsTheServerOnlyWhatItHas()
    {
        QFETCH(bool, online);
        _f.monitor->setOnline(online);
        const QString id = create(ali());
        if (!online)
            QCOMPARE(_f.queue().size(), size_t(1));

        finish(_f.contacts->deleteContact(id));
        QVERIFY(_f.rows(QStringLiteral("SELECT id FROM contacts WHERE id = ?"), {id}).empty());
        const auto queued = _f.queue();
        if (!online) {
            QVERIFY(queued.empty());
            return;
        }
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/contacts/1000"));
        QCOMPARE(queued[0].read<QString>(u"method"), QStringLiteral("DELETE"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("delete"));
        // The local row is already gone when this entry is sent, so the entry has to carry the
        // server id itself.
        QCOMPARE(queued[0].read<QString>(u"payload"), QStringLiteral(R"({"server_id":"1000"})"));
        QVERIFY(_f.push());
        QCOMPARE(_f.tenant->store(QStringLiteral("contacts")).size(), qsizetype(0));
        expectServerAgrees();
    }

    // The create is on the wire when the contact is deleted: the server will have it, so dropping
    // the row and the create's entry would let the next pull bring it back. It is hidden instead, a
    // change queued beside the create is taken back, and the delete follows the create.
    void deleteWhileItsCreateIsBeingSentHidesItAndQueuesItsDelete()
    {
        _f.tenant->holdReplies(QStringLiteral("/api/v1/contacts"));
        auto creating = _f.contacts->create(ali());
        QVERIFY(_f.tenant->waitForRequests(QStringLiteral("/api/v1/contacts")));
        // The create has not returned yet, so its id can only be read from the table, where the
        // row is already stored.
        const QString id = _f.single(QStringLiteral("SELECT id FROM contacts")).read<QString>(u"id");
        // The create is claimed for sending and its payload can no longer be changed, so this
        // update gets an entry of its own instead of being folded in. That makes the two entries
        // checked next.
        finish(_f.contacts->update(id, {.name = QStringLiteral("Ali B"), .isCustomer = true}));
        QCOMPARE(_f.queue().size(), size_t(2));

        finish(_f.contacts->deleteContact(id));
        const auto kept = _f.rows(QStringLiteral("SELECT pending_deletion FROM contacts WHERE id = ?"), {id});
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].read<qint64>(u"pending_deletion"), qint64(1));
        // A row marked for deletion is hidden from getById() and from the lists, although it is
        // still in the table.
        QVERIFY(result(_f.contacts->getById(id)) == std::nullopt);
        // A document made with the contact still names it.
        const std::optional<Contact> named = result(_f.contacts->getNamedById(id));
        QVERIFY(named);
        QCOMPARE(named->name, QStringLiteral("Ali B"));
        // An empty list counts as a pass here only because firstDelivery() returns its marker text
        // when nothing is delivered.
        QCOMPARE(firstDelivery([&](ContactsHandler h) { return _f.contacts->watchAll(std::nullopt, std::nullopt, std::move(h)); }),
                 QStringList());
        const auto queued = _f.queue();
        // Still two entries, but not the same two: the create stays, and the delete has taken the
        // place of the update, which no longer has anything to achieve.
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"status"), QStringLiteral("in_progress"));
        QCOMPARE(queued[1].read<QString>(u"operation"), QStringLiteral("delete"));
        QCOMPARE(queued[1].read<QString>(u"method"), QStringLiteral("DELETE"));
        // The server's id is not known yet, so the delete is addressed through the placeholder and
        // can go out only after the create has been answered.
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/contacts/%LOCAL_") + id + QStringLiteral("%"));

        // Holding is ended before the waiting reply is let go, since the push below talks to the
        // tenant again and needs its answers.
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        // The create still succeeds and returns its id, although the contact was deleted while it
        // was on the way.
        QCOMPARE(result(std::move(creating)), id);
        QVERIFY(_f.push());
        QCOMPARE(_f.tenant->store(QStringLiteral("contacts")).size(), qsizetype(0));
        // The hidden row is removed for good only once the push has delivered the delete.
        QVERIFY(_f.rows(QStringLiteral("SELECT id FROM contacts")).empty());
        QVERIFY(_f.queue().empty());
        expectServerAgrees();
    }

    // The row and the queue entry that brings it to the server commit together or not at all.
    void aQueueThatRefusesLeavesNothingHalfWritten_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("offline create") << "create";
        QTest::newRow("update") << "update";
        QTest::newRow("delete of one the server has") << "delete synced";
        QTest::newRow("delete of one it never had") << "delete unsynced";
    }
    void aQueueThatRefusesLeavesNothingHalfWritten()
    {
        QFETCH(QString, change);
        // The online rows need a contact the server has, so that the change queues a new entry.
        // The other two need a create that is still unsent.
        _f.monitor->setOnline(change != u"create" && change != u"delete unsynced");
        const QString id = change == u"create" ? QString() : create(ali());
        const QString before = id.isEmpty() ? QString() : _f.contactRow(id).read<QString>(u"name");
        // The count to return to: 1 for the contact never sent, whose create is waiting, and 0 for
        // the others.
        const size_t queued = _f.queue().size();
        // The triggers are added after the setup, which has to write to the queue itself. The
        // first one stops the changes that add an entry; the second stops a delete that takes back
        // an unsent create. RAISE(ABORT) fails the statement with the text looked for below, which
        // shows that the queue caused the failure.
        _f.exec(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        _f.exec(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

        Outcome<bool> o;
        if (change == u"create")
            o = outcome([](std::shared_ptr<ContactRepository> c) -> QCoro::Task<void> {
                    // The wrapper turns the create, which yields an id, into a task that yields
                    // nothing. The repository comes in as a parameter, so it lives in the
                    // coroutine's own frame, and nothing is captured from the lambda.
                    auto creating = c->create(ali());
                    co_await creating;
                }(_f.contacts));
        else if (change == u"update")
            o = outcome(_f.contacts->update(id, {.name = QStringLiteral("Changed"), .isCustomer = true}));
        else
            o = outcome(_f.contacts->deleteContact(id));
        QVERIFY(o.failed());
        QVERIFY2(o.message.contains(QStringLiteral("disk full")), qPrintable(o.message));

        if (change == u"create") {
            QVERIFY(_f.rows(QStringLiteral("SELECT id FROM contacts")).empty());
        } else {
            // After a refused delete the row must still be there; after a refused update it must
            // still have its old name.
            const QueryRow row = _f.contactRow(id);
            QCOMPARE(row.read<QString>(u"name"), before);
        }
        QCOMPARE(_f.queue().size(), queued);
    }

    void watchAllSearchesAndFiltersByType_data()
    {
        QTest::addColumn<std::optional<QString>>("search");
        QTest::addColumn<std::optional<QString>>("type");
        QTest::addColumn<QStringList>("expected");
        const auto text = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
        // In name order, which differs from the order the contacts are created in below, so the
        // expected lists check the sorting too.
        const QStringList all{"ALIA", "Bob", "Dana", "Khalid Ali", "Zed"};
        QTest::newRow("everyone, by name") << std::optional<QString>() << std::optional<QString>() << all;
        QTest::newRow("empty search") << text("") << std::optional<QString>() << all;
        QTest::newRow("ali among suppliers: name or e-mail, any case")
            << text("ali") << text("supplier") << QStringList{"Bob", "Khalid Ali"};
        QTest::newRow("ali anywhere") << text("ali") << std::optional<QString>() << QStringList{"ALIA", "Bob", "Khalid Ali"};
        // Part of a number is enough: Dana's phone is 0599-1.
        QTest::newRow("by phone") << text("0599") << std::optional<QString>() << QStringList{"Dana"};
        QTest::newRow("untrimmed") << text(" ali") << std::optional<QString>() << QStringList{"Khalid Ali"};
        // The sign acts as a wildcard and is not escaped, so every contact matches.
        QTest::newRow("a percent sign matches all") << text("%") << std::optional<QString>() << all;
        QTest::newRow("quotes are text, not SQL") << text("' OR 1=1 --") << std::optional<QString>() << QStringList{};
        QTest::newRow("customers") << std::optional<QString>() << text("customer") << QStringList{"ALIA", "Dana"};
        QTest::newRow("employees") << std::optional<QString>() << text("employee") << QStringList{"Zed"};
        // The word all means the same as giving no type.
        QTest::newRow("type all") << std::optional<QString>() << text("all") << all;
    }
    void watchAllSearchesAndFiltersByType()
    {
        QFETCH(std::optional<QString>, search);
        QFETCH(std::optional<QString>, type);
        QFETCH(QStringList, expected);
        _f.monitor->setOnline(false);
        create({.name = QStringLiteral("Khalid Ali"), .isSupplier = true});
        create({.name = QStringLiteral("Bob"), .email = QStringLiteral("bob@ali.example"), .isSupplier = true});
        create({.name = QStringLiteral("ALIA"), .isCustomer = true});
        create({.name = QStringLiteral("Dana"), .phone = QStringLiteral("0599-1"), .isCustomer = true});
        create({.name = QStringLiteral("Zed"), .isEmployee = true});
        QCOMPARE(firstDelivery([&](ContactsHandler h) { return _f.contacts->watchAll(search, type, std::move(h)); }), expected);
    }

    void supplierAndEmployeeListsFollowTheTable()
    {
        _f.monitor->setOnline(false);
        // A contact can hold several roles at once: Zain has to appear in both lists.
        create({.name = QStringLiteral("Zain"), .isSupplier = true, .isEmployee = true});
        create({.name = QStringLiteral("Adel"), .isSupplier = true});
        create({.name = QStringLiteral("Mona"), .isCustomer = true});
        QCOMPARE(firstDelivery([&](ContactsHandler h) { return _f.contacts->watchSuppliers(std::move(h)); }),
                 (QStringList{"Adel", "Zain"}));
        QCOMPARE(firstDelivery([&](ContactsHandler h) { return _f.contacts->watchEmployees(std::move(h)); }), (QStringList{"Zain"}));

        // Declared before the subscription, whose handler writes to it, so that it is destroyed
        // after it.
        QStringList latest;
        WatchSubscription live = _f.contacts->watchSuppliers([&](std::vector<Contact> rows) { latest = names(rows); });
        // The first delivery is awaited before anything changes. Otherwise Bilal could already be
        // in it, and the test would not show that a later insert triggers a new delivery.
        QTRY_COMPARE(latest, (QStringList{"Adel", "Zain"}));
        const QString id = create({.name = QStringLiteral("Bilal"), .isSupplier = true});
        QTRY_COMPARE(latest, (QStringList{"Adel", "Bilal", "Zain"}));
        // This contact was never sent, so its row is removed outright, and the open list has to
        // shrink without being asked again.
        finish(_f.contacts->deleteContact(id));
        QTRY_COMPARE(latest, (QStringList{"Adel", "Zain"}));
        QVERIFY(result(_f.contacts->getById(id)) == std::nullopt);
    }
};

// The test class is declared in a .cpp file, so the include of its .moc has to follow; without it
// the code generated for Q_OBJECT is not built in.
VELMORA_TEST_GUILESS_MAIN(ContactStoreTest)
#include "tst_contact_store.moc"
