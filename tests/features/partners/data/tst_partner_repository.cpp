// The partners on a temporary database: what each change queues, what the real sync engine then
// pushes to the fake tenant on 127.0.0.1, and the server's records against the local rows after a
// pull; beside them the search, the summary and the test of the shares adding up.
#include "core/db/database_test_support.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/partners/providers/partner_providers.h"
#include "support/fake_tenant.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

// Changes partners through the repository and follows the effect to three places: the sync queue,
// the local rows and the fake tenant's store. The fixture is started before each test and stopped
// after it. Changes return before they are stored, so tests wait for persisted() before they read
// the queue or the rows, and they run a push or a full sync before they look at the server.
// Partners the server should already know are written straight into the table by insertSynced,
// which queues nothing. The search and summary tests read the providers built on the repository's
// state, and the last one needs just the two functions that add up and judge the shares.
class PartnerRepositoryTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    std::shared_ptr<PartnerRepository> repo() { return _f.scope().notifier(partnerRepositoryProvider); }
    // Oldest first: the order the entries were queued in.
    std::vector<SyncQueueData> queued()
    {
        std::vector<SyncQueueData> entries = result(_f.scope().read(syncQueueDaoProvider)->getAll());
        std::sort(entries.begin(), entries.end(), [](const SyncQueueData &a, const SyncQueueData &b) { return a.id < b.id; });
        return entries;
    }
    EntityStore &server() { return _f.tenant().store(QStringLiteral("partners")); }
    // Reads the first column of the first row as text. No row and a NULL both give "<null>", so a
    // value other than that proves that the row exists and that the column is filled.
    QString value(const QString &sql)
    {
        const auto rows = result(_f.db()->customSelect(sql, {}).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<null>");
        const SqlValue &v = rows.front().at(0);
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // The id is known as soon as the repository's add returns, but the row and its queue entry are
    // not; the wait makes both ready for the caller.
    QString add(const QString &name, double share, std::optional<QString> email = std::nullopt,
                std::optional<QString> phone = std::nullopt)
    {
        const QString id = repo()->add(std::move(email), QDateTime(QDate(2024, 3, 5), QTime(9, 0)), name, std::move(phone), share);
        finish(repo()->persisted());
        return id;
    }
    // Lists what the repository's state holds, not the table. A status other than active reads as
    // inactive, and the names are sorted so that no test depends on the order of the state.
    QStringList listed()
    {
        QStringList names;
        for (const partners::Partner &p : _f.scope().read(partnerRepositoryProvider))
            names << p.name + QLatin1Char(':') + (p.status == PartnerStatus::active ? u"active" : u"inactive");
        names.sort();
        return names;
    }
    void compareWithServer()
    {
        // An empty list means that both sides agree; otherwise the differences become the failure
        // message, one to a line.
        const QStringList differences =
            _f.compare(QStringLiteral("partners"), QStringLiteral("partners"),
                       {{QStringLiteral("name"), QStringLiteral("name")},
                        {QStringLiteral("ownership_percentage"), QStringLiteral("ownership_percentage")},
                        {QStringLiteral("status"), QStringLiteral("status")}});
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
    // Going round the repository keeps the queue empty, so an entry found later comes from the
    // change under test. With a server id and synced = 1, an edit of this row is queued as an
    // update and not as a create.
    void insertSynced(const QString &id, const QString &serverId, const QString &status = QStringLiteral("active"))
    {
        _f.exec(QStringLiteral("INSERT INTO partners (id, server_id, name, ownership_percentage, status, synced) "
                               "VALUES (?, ?, 'Sami', 40, ?, 1)"),
                {id, serverId, status});
    }

private Q_SLOTS:
    void init()
    {
        // A fixed start of the clock, nine in the morning local time passed on as UTC, keeps the
        // tests independent of the real date.
        QVERIFY(_f.start({.clockStart = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime).toUTC()}));
    }
    void cleanup() { _f.stop(); }

    // Blank contact details are left out of the create; the join date goes as the local date.
    void addQueuesACreate_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<std::optional<QString>>("phone");
        QTest::addColumn<QStringList>("keys");
        // Listed alphabetically, because the test sorts the keys it finds before comparing.
        const QStringList base{"idempotency_key", "join_date", "local_id", "name", "ownership_percentage"};
        QTest::newRow("no contact") << std::optional<QString>() << std::optional<QString>() << base;
        QTest::newRow("empty contact") << std::optional<QString>(QString()) << std::optional<QString>(QString()) << base;
        QTest::newRow("both") << std::optional<QString>(QStringLiteral("a@b.co")) << std::optional<QString>(QStringLiteral("0912"))
                              << QStringList{"email", "idempotency_key", "join_date", "local_id", "name",
                                             "ownership_percentage", "phone"};
    }
    void addQueuesACreate()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(std::optional<QString>, phone);
        QFETCH(QStringList, keys);
        // Half past eleven at night would expose a conversion to UTC: five hours west of Greenwich
        // it is already 04:30 on 6 March in UTC, while the payload must say 5 March.
        const QString id = repo()->add(email, QDateTime(QDate(2024, 3, 5), QTime(23, 30)), QStringLiteral("Ali"), phone, 60);
        finish(repo()->persisted());
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/partner/store"));
        // A payload that does not parse becomes an empty value, so the comparison of the keys
        // fails with a readable message.
        const Json payload = parseJson(entries[0].payload).value_or(Json());
        QStringList found;
        for (const auto &[key, _] : payload.items())
            found << QString::fromStdString(key);
        found.sort();
        QCOMPARE(found, keys);
        QCOMPARE(payload["join_date"].get<std::string>(), std::string("2024-03-05"));
        QCOMPARE(payload["local_id"].get<std::string>(), id.toStdString());
        // The body and the queue entry have to carry the same key, or the request would be known
        // by two.
        QCOMPARE(QString::fromStdString(payload["idempotency_key"].get<std::string>()), entries[0].idempotencyKey);

        _f.syncOnce();
        QCOMPARE(server().size(), qsizetype(1));
        // The create's reply has to leave the server's id in the local row; later edits and
        // deletes address the partner by it.
        QVERIFY(value(QStringLiteral("SELECT server_id FROM partners")) != QStringLiteral("<null>"));
        QCOMPARE(listed(), QStringList{"Ali:active"});
        compareWithServer();
    }

    // The switch has two outcomes: active turns inactive, and anything else, even a status such as
    // "suspended", turns active.
    void toggleOfASyncedPartner_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("next");
        QTest::newRow("active") << "active" << "inactive";
        QTest::newRow("inactive") << "inactive" << "active";
        QTest::newRow("any other status") << "suspended" << "active";
    }
    void toggleOfASyncedPartner()
    {
        QFETCH(QString, status);
        QFETCH(QString, next);
        insertSynced(QStringLiteral("p-1"), QStringLiteral("17"), status);
        repo()->toggleStatus(QStringLiteral("p-1"));
        finish(repo()->persisted());
        // The new status is stored at once and the synced mark falls back to 0, since the server
        // has not heard of it yet.
        QCOMPARE(value(QStringLiteral("SELECT status || '|' || synced FROM partners")), next + QStringLiteral("|0"));
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/partner/update"));
        // With the version it was made on and the status it replaced, for a merge with a newer copy.
        QCOMPARE(entries[0].payload, QStringLiteral(R"({"id":"17","status":")") + next + QStringLiteral(R"(","version":1,"_edited":{"status":")")
                                         + status + QStringLiteral(R"("}})"));
    }

    // The server creates every partner active: a partner made and then deactivated before any push
    // must still end inactive on both sides.
    void deactivatedBeforeItsCreateWasSentEndsInactive()
    {
        // The toggle hits a partner that has no server id yet, with its create still in the queue.
        repo()->toggleStatus(add(QStringLiteral("Ali"), 60));
        finish(repo()->persisted());
        // The state catches up with the stored change a little later, so this retries instead of
        // checking once.
        QTRY_COMPARE(listed(), QStringList{"Ali:inactive"});
        _f.syncOnce();
        QCOMPARE(server().size(), qsizetype(1));
        // The value is compared as JSON text, hence the quotes inside the expected string.
        QCOMPARE(toJsonText(server().records().front()["status"]), QStringLiteral("\"inactive\""));
        QCOMPARE(listed(), QStringList{"Ali:inactive"});
        compareWithServer();
    }

    // A change made before the create was sent travels with it: the server learns of the partner
    // once, as it now is.
    void editBeforeTheCreateWasSentGoesWithIt()
    {
        const QString id = add(QStringLiteral("Ali"), 60);
        repo()->update(id, QStringLiteral("ali@b.co"), QDateTime(QDate(2024, 4, 1), QTime(9, 0)), QStringLiteral("Ali Omar"),
                       std::nullopt, 55);
        finish(repo()->persisted());
        _f.syncOnce();
        // A single create carries the edited values: the share arrives as 55, and the 60 it was
        // made with is never sent in a create of its own.
        QCOMPARE(_f.tenant().requestsTo(QStringLiteral("/api/v1/partner/store")).size(), 1);
        QCOMPARE(server().size(), qsizetype(1));
        const Json record = server().records().front();
        QCOMPARE(toJsonText(record["name"]), QStringLiteral("\"Ali Omar\""));
        QCOMPARE(toJsonText(record["email"]), QStringLiteral("\"ali@b.co\""));
        QCOMPARE(record["ownership_percentage"].get<double>(), 55.0);
        QCOMPARE(toJsonText(record["join_date"]), QStringLiteral("\"2024-04-01\""));
        compareWithServer();
    }

    // An absent contact in an update means "leave it as it is", not "clear it": both stored values
    // survive. The payload still carries the phone although this edit did not change it.
    void editOfASyncedPartnerKeepsAbsentContacts()
    {
        insertSynced(QStringLiteral("p-1"), QStringLiteral("17"));
        // Has no condition, which is fine while the table holds the one row inserted above.
        _f.exec(QStringLiteral("UPDATE partners SET phone = '0912', email = 'old@b.co'"));
        repo()->update(QStringLiteral("p-1"), std::nullopt, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), QStringLiteral("Sami K"),
                       std::nullopt, 45);
        finish(repo()->persisted());
        // SQLite writes the share as "45.0" when it joins it to text; read on its own, value()
        // would give "45".
        QCOMPARE(value(QStringLiteral("SELECT name || '|' || phone || '|' || email || '|' || ownership_percentage FROM partners")),
                 QStringLiteral("Sami K|0912|old@b.co|45.0"));
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/partner/update"));
        const Json payload = parseJson(entries[0].payload).value_or(Json());
        QCOMPARE(toJsonText(payload["id"]), QStringLiteral("\"17\""));
        QCOMPARE(toJsonText(payload["phone"]), QStringLiteral("\"0912\""));
    }

    // An id made of digits goes out as a JSON number and any other as a string. The update differs
    // here: it sends "17" as text.
    void removeOfAPartnerTheServerHas_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("payload");
        QTest::newRow("numeric id") << "17" << "{\"id\":17}";
        QTest::newRow("text id") << "P-9" << "{\"id\":\"P-9\"}";
    }
    void removeOfAPartnerTheServerHas()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, payload);
        insertSynced(QStringLiteral("p-1"), serverId);
        repo()->remove(QStringLiteral("p-1"));
        finish(repo()->persisted());
        // The local row goes at once, before any push. From then on the server's id lives on in
        // the queued delete, which is why its payload is checked exactly.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM partners")), QStringLiteral("0"));
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/partner/delete"));
        QCOMPARE(entries[0].operation, QStringLiteral("delete"));
        QCOMPARE(entries[0].payload, payload);
    }

    void unsentPartnerRemovedNeverReachesTheServer()
    {
        const QString id = add(QStringLiteral("Ali"), 60);
        // The toggle and the removal follow each other without a wait, so they must also come out
        // right when they are stored back to back.
        repo()->toggleStatus(id);
        repo()->remove(id);
        finish(repo()->persisted());
        // Removing a partner the server never heard of takes its waiting create out of the queue,
        // and no delete replaces it.
        QVERIFY(queued().empty());
        _f.syncOnce();
        QVERIFY(_f.tenant().requestsMatching(QStringLiteral("/api/v1/partner/store")).isEmpty());
        QCOMPARE(server().size(), qsizetype(0));
        QCOMPARE(listed(), QStringList());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM partners")), QStringLiteral("0"));
    }

    void removeWhileTheCreateIsSentFollowsIt()
    {
        const QString id = add(QStringLiteral("Ali"), 60);
        QTRY_COMPARE(listed(), QStringList{"Ali:active"});
        // Holding starts before the push, so that the create reaches the server while its reply
        // stays back. In that gap the local row cannot know its server id.
        _f.tenant().holdReplies(QStringLiteral("/api/v1/partner/store"));
        // Kept and not awaited: waiting here would never end, because the reply is released
        // further down.
        auto pushing = _f.engine()->pushPending();
        // The removal must not come before the request has arrived, or this would be the simple
        // case of a create that was never sent.
        QVERIFY(_f.tenant().waitForRequests(QStringLiteral("/api/v1/partner/store")));
        repo()->remove(id);
        finish(repo()->persisted());
        QTRY_COMPARE(listed(), QStringList());
        // The partner has to leave the list and the summary while its create is still unanswered.
        QTRY_COMPARE(summarizePartners(repo()->state()).totalPartners, 0);
        // Holding is switched off before the waiting reply is let go, so that nothing sent
        // afterwards gets stuck again.
        _f.tenant().stopHolding();
        _f.tenant().releaseAll();
        finish(std::move(pushing));
        // The delete needs the id that came with the create's reply, so the server can only be
        // expected empty after the first push has ended and another has run.
        _f.push();
        QCOMPARE(_f.tenant().requestsTo(QStringLiteral("/api/v1/partner/delete")).size(), 1);
        QCOMPARE(server().size(), qsizetype(0));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM partners")), QStringLiteral("0"));
        // A full sync afterwards must not bring the partner back from the server.
        _f.syncOnce();
        QCOMPARE(listed(), QStringList());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM partners")), QStringLiteral("0"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty") << "" << QStringList{"Ali Omar", "Mona", "Sara"};
        QTest::newRow("name, any case") << "ali" << QStringList{"Ali Omar"};
        QTest::newRow("e-mail, any case") << "MONA@" << QStringList{"Mona"};
        // Matches inside the stored number, "+963 0912 555", not just at its beginning.
        QTest::newRow("phone") << "0912" << QStringList{"Sara"};
        QTest::newRow("nothing") << "zz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        add(QStringLiteral("Ali Omar"), 50);
        add(QStringLiteral("Mona"), 30, QStringLiteral("mona@shop.co"));
        add(QStringLiteral("Sara"), 20, std::nullopt, QStringLiteral("+963 0912 555"));
        // Filtering before the three partners have reached the state would compare against a
        // shorter list.
        QTRY_COMPARE(repo()->state().size(), size_t(3));
        _f.scope().notifier(partnerSearchProvider)->set(text);
        QStringList names;
        for (const partners::Partner &p : _f.scope().read(filteredPartnersProvider))
            names << p.name;
        names.sort();
        QCOMPARE(names, found);
        // The summary is of every partner whatever the search.
        QCOMPARE(_f.scope().read(partnerSummaryProvider).totalPartners, 3);
    }

    void summaryCountsOnlyActiveShares()
    {
        // The inactive partner comes with a share of 40, which must stay out of the total: 60 + 25
        // gives 85, although three partners are counted.
        insertSynced(QStringLiteral("p-9"), QStringLiteral("9"), QStringLiteral("inactive"));
        add(QStringLiteral("Ali"), 60);
        add(QStringLiteral("Mona"), 25);
        QTRY_COMPARE(repo()->state().size(), size_t(3));
        const PartnerSummary s = _f.scope().read(partnerSummaryProvider);
        QCOMPARE(s.totalPartners, 3);
        QCOMPARE(s.activePartners, 2);
        QCOMPARE(s.totalPercentage, 85.0);
        QCOMPARE(s.totalCapital, Money::zero());
    }

    // The sum is judged as it is shown, with one decimal. 99.96 shows as 100.0 and passes, 100.06
    // shows as 100.1 and does not, and three times 33.3 is 99.9 and stays off. With 28.6 + 66.7 +
    // 4.7, a tiny floating-point remainder must not count as a difference. An empty list adds up
    // to 0 and is off as well.
    void sharesOff_data()
    {
        QTest::addColumn<QList<double>>("shares");
        QTest::addColumn<bool>("off");
        QTest::newRow("60 + 40") << QList<double>{60, 40} << false;
        QTest::newRow("60 + 30") << QList<double>{60, 30} << true;
        QTest::newRow("28.6 + 66.7 + 4.7") << QList<double>{28.6, 66.7, 4.7} << false;
        QTest::newRow("33.3 three times") << QList<double>{33.3, 33.3, 33.3} << true;
        QTest::newRow("99.96 shows as 100.0") << QList<double>{99.96} << false;
        QTest::newRow("100.06 shows as 100.1") << QList<double>{100.06} << true;
        QTest::newRow("none") << QList<double>{} << true;
    }
    void sharesOff()
    {
        QFETCH(QList<double>, shares);
        QFETCH(bool, off);
        std::vector<partners::Partner> list;
        // The status is left at its default, and the rows count on that default being active,
        // since inactive shares do not enter the total.
        for (double share : shares)
            list.push_back({.name = QStringLiteral("p"), .ownershipPercentage = share});
        QCOMPARE(partnerSharesOff(summarizePartners(list).totalPercentage), off);
    }
};

VELMORA_TEST_GUILESS_MAIN(PartnerRepositoryTest)
#include "tst_partner_repository.moc"
