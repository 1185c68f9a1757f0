// The currency repository's writes on the wire: creates, edits and deletes go through the real
// queue and the real sync engine to the fake tenant on 127.0.0.1, rates change by a direct request,
// and each test ends with what the server and the local table hold.
#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/auth/session_tasks.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/currency/data/currency_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

using OptionalText = std::optional<QString>;

namespace {

// How a rate change failed: "" when it did not.
QString failureOf(const Outcome<bool> &o)
{
    // An outcome that did not fail has to leave here: std::rethrow_exception must not be given a
    // null pointer. The empty text is what the "accepted" row of rateUpdateOnline_data() expects.
    if (!o.failed())
        return QString();
    // Rethrowing is how the concrete type of a stored exception is told apart. The handlers are
    // tried from top to bottom, so std::exception stays last; placed higher, it would take
    // whatever derives from it and the named failures would read as "other: ...".
    try {
        std::rethrow_exception(o.error);
    } catch (const RateUpdateForbiddenException &) {
        return QStringLiteral("forbidden");
    } catch (const RateUpdateOfflineException &) {
        return QStringLiteral("offline");
    } catch (const HttpException &e) {
        // The status goes into the text, so a 422 reads "http 422" and cannot pass for another
        // refusal.
        return QStringLiteral("http ") + QString::number(e.statusCode());
    } catch (const std::exception &e) {
        // The message is part of the result because the "unknown currency" row compares its Arabic
        // wording, which what() holds as UTF-8.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

// Drives the repository against a fake tenant that is built anew for each test. A typical test
// puts the same currency on the server and in the local table, calls reload() so that the list has
// it, changes it through the repository, waits with settle(), looks at the queue, then calls
// push() and compares both sides. The order matters: the list changes ahead of the table, and what
// is queued reaches the tenant during a push.
class CurrencyWritesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    // The same clock object is handed to the scope in init(), so the program under test reads a
    // fixed time instead of the system's.
    std::shared_ptr<ManualClock> _clock;
    // Kept outside the scope so that a test can take the connection away once the session is set
    // up, as rateUpdateOnline() does.
    std::shared_ptr<ConnectivityMonitor> _monitor;
    // The helpers below go through this one scope and so work on the same database, repository and
    // queue. It has to exist before they are called and has to go before the tenant and the
    // environment.
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<CurrencyRepository> repository() { return _scope->notifier(currencyRepositoryProvider); }
    std::vector<CurrencyItem> list() { return _scope->read(currencyRepositoryProvider); }
    EntityStore &server() { return _tenant->store(QStringLiteral("currencies")); }

    // Writes past the repository: rows seeded this way get no queue entry, and the callers follow
    // up with reload() to bring them into the list. The names at the end tell the database which
    // tables the statement touched.
    void exec(const QString &sql, SqlArgs args = {})
    {
        result(db()->customUpdate(sql, std::move(args), {"currencies", "sync_queue"}));
    }
    // The first column of the first row in text form; "<null>" for NULL or no row.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        // The test for no row comes first because front() needs a row. A missing row and a NULL
        // read alike here, so the tests that check a removal count rows instead.
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<null>");
        const SqlValue &v = rows.front().at(0);
        // QString::number keeps six significant digits of a real, so 1234567.0 would read
        // 1.23457e+06. Where a rate is compared as text, the query joins it with || and SQLite
        // writes it, as in 13000.0.
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    std::vector<SyncQueueData> queued() { return result(_scope->read(syncQueueDaoProvider)->getAll()); }
    // Runs one push to its end. An entry the server refuses as stale does not make the outcome
    // fail: in rateUpdateCarriesIntoAQueuedChange() the refused change passes through here and is
    // found in the queue afterwards. A failed check returns from this helper, not from the calling
    // test, though the test is still recorded as failed.
    void push()
    {
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }
    void reload() { finish(repository()->_loadFromDb()); }
    // update() and remove() return before their writes are done, so this has to come before
    // queued() or value() is asked about them. add() needs no such wait, since the tests await its
    // result, the new id.
    void settle() { finish(repository()->persisted()); }
    // Gives a copy of the list's entry, so a later change is seen by calling it again. No value
    // means that the list does not show the currency, which can be so while its row still exists,
    // as with a removal waiting for the server.
    std::optional<CurrencyItem> item(const QString &id)
    {
        for (const CurrencyItem &c : list())
            if (c.id == id)
                return c;
        return std::nullopt;
    }
    // The base currency and USD at 13000, which the server has as id 7.
    void addSynced()
    {
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, "
                            "is_base, synced) VALUES ('cur-syp', '1', 'SYP', 'ل.س', 'Pound', 1, 1, 1), "
                            "('cur-usd', '7', 'USD', '$', 'Dollar', 13000, 0, 1)"));
        reload();
    }
    void compareWithServer()
    {
        // An empty result means that the two sides agree on the records and on these three fields.
        // The symbol is not among them, so a test that cares about it has to check it separately.
        const QStringList differences = result(_tenant->compareWithLocal(
            db(), QStringLiteral("currencies"), QStringLiteral("currencies"),
            {{QStringLiteral("currency_code"), QStringLiteral("currency_code")},
             {QStringLiteral("name"), QStringLiteral("name")},
             {QStringLiteral("exchange_rate"), QStringLiteral("exchange_rate")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // A log post is answered with a plain success whatever it carries; no test here looks at
        // it.
        _tenant->route("POST", QStringLiteral("/sync/log"),
                       [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        // Nine in the morning local time, handed over in UTC.
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime).toUTC());
        _monitor = std::make_shared<ConnectivityMonitor>();
        _monitor->setOnline(true);
        // The tenant's address, the clock and the connectivity are replaced; the database, the
        // queue, the engine and the repository are the ones the program itself uses.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            connectivityMonitorProvider.overrideWithValue(_monitor),
        });
        // The stored session has to be read to its end before setAuth(), so that the new sign-in
        // does not meet one still being loaded.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        // The engine is created before the queue's hook is cleared below. In the other order, an
        // engine that sets the hook when it is built would put it back, and pushes would start on
        // their own.
        _scope->read(syncEngineProvider);
        // Every push here is started by the test.
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        // Each test starts with the list already loaded, so that a first load still under way
        // cannot replace what the test puts there.
        reload();
    }

    void cleanup()
    {
        // The scope can be null here when a check in init() failed before it was built. exists()
        // keeps the teardown from creating a repository just to wait for it, and the wait lets
        // writes still under way finish before the database is closed.
        if (_scope && _scope->exists(currencyRepositoryProvider))
            finish(repository()->persisted());
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        // The scope goes first because what it holds still uses the tenant's address and the
        // environment's files.
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    void addStoresAndQueuesTheCodeUpperCased()
    {
        // The code is given in lower case on purpose; the list, the table and the payload are each
        // expected to have "EUR".
        const QString id = result(repository()->add(QStringLiteral("eur"), QStringLiteral("Euro"), std::nullopt,
                                                    QStringLiteral("€"), 0.9, 2));
        const std::optional<CurrencyItem> euro = item(id);
        QVERIFY(euro);
        QCOMPARE(euro->code, QStringLiteral("EUR"));
        QVERIFY(!euro->isBase && euro->isActive && euro->serverId.isEmpty());
        // The history starts with the rate the currency was created with.
        QCOMPARE(euro->rateHistory.size(), size_t(1));
        // Read piece by piece, the expected text says: code EUR, an empty country, not base (0),
        // active (1), not synced (0), no server id and no Arabic name. COALESCE is needed because
        // joining a NULL with || would turn the whole text into NULL.
        QCOMPARE(value(QStringLiteral("SELECT currency_code || '|' || country || '|' || is_base || active || synced || '|' "
                                      "|| COALESCE(server_id, 'null') || '|' || COALESCE(name_ar, 'null') FROM currencies "
                                      "WHERE id = ?"),
                       {id}),
                 QStringLiteral("EUR||010|null|null"));

        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/currency/store"));
        QCOMPARE(entries[0].method, QStringLiteral("POST"));
        QCOMPARE(entries[0].operation, QStringLiteral("create"));
        QCOMPARE(entries[0].entityType, QStringLiteral("currency"));
        QCOMPARE(entries[0].entityId, id);
        QCOMPARE(entries[0].priority, qint64(1));
        // The key's value differs from run to run, so the test asks just that there is one.
        QVERIFY(!entries[0].idempotencyKey.isEmpty());
        // Compared as text, so the order of the keys counts too. The country carries the code
        // although the column is empty, and without an Arabic name the name_ar key is left out
        // instead of being sent as null.
        QCOMPARE(entries[0].payload,
                 QStringLiteral(R"({"country":"EUR","currency_code":"EUR","currency_symbol":"€","exchange_rate":0.9,)"
                                R"("name":"Euro","decimal_places":2})"));

        push();
        QCOMPARE(server().size(), qsizetype(1));
        // The row was 0 here before the push; the server's acceptance is what marks it as synced.
        QCOMPARE(value(QStringLiteral("SELECT synced FROM currencies WHERE id = ?"), {id}), QStringLiteral("1"));
        compareWithServer();
    }

    void updateFoldsIntoTheQueuedCreate()
    {
        const QString id = result(repository()->add(QStringLiteral("EUR"), QStringLiteral("Euro"),
                                                    QStringLiteral("يورو"), QStringLiteral("€"), 0.9, 2));
        // The create has not been sent, so the server has no id that an update could name. The
        // edit is therefore written into the waiting create.
        repository()->update(id, QStringLiteral("Euro zone"), QStringLiteral("اليورو"), QStringLiteral("EU€"), 3);
        // The list has it before the table does.
        QCOMPARE(item(id)->name, QStringLiteral("Euro zone"));
        // The first edit has to be in the table before the second one is made, so that the Arabic
        // name kept below is the edited one and not the one given to add().
        settle();
        // No Arabic name given: the previous one stays, in the list and in the table.
        repository()->update(id, QStringLiteral("Euro"), std::nullopt, QStringLiteral("€"), 2);
        settle();
        // The second edit passes no value for the Arabic name, which means "leave it" and not
        // "clear it".
        QCOMPARE(item(id)->nameAr, OptionalText("اليورو"));
        QCOMPARE(value(QStringLiteral("SELECT name || '|' || name_ar || '|' || currency_symbol || '|' || decimal_places "
                                      "FROM currencies WHERE id = ?"),
                       {id}),
                 QStringLiteral("Euro|اليورو|€|2"));

        // One add and two edits leave one entry. It is still a create, it holds the values of the
        // last edit, and the rate of 0.9 comes through unchanged.
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].operation, QStringLiteral("create"));
        // The Arabic name goes with it: a server left without it takes the English one for both.
        QCOMPARE(entries[0].payload,
                 QStringLiteral(R"({"country":"EUR","currency_code":"EUR","currency_symbol":"€","exchange_rate":0.9,)"
                                R"("name":"Euro","name_ar":"اليورو","decimal_places":2})"));
        push();
        compareWithServer();
    }

    void updateOfASyncedCurrencyReachesTheServer()
    {
        // The tenant numbers its records from 1000 in the order they are created, so the pound
        // gets 1000 and the dollar 1001. The rows inserted below name these ids; with the two
        // creates swapped, the edit would reach the wrong record.
        server().create({{"currency_code", "SYP"}, {"name", "Pound"}, {"exchange_rate", 1}});
        server().create({{"currency_code", "USD"}, {"name", "Dollar"}, {"exchange_rate", 13000}});
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, "
                            "is_base, synced) VALUES ('cur-syp', '1000', 'SYP', 'ل.س', 'Pound', 1, 1, 1), "
                            "('cur-usd', '1001', 'USD', '$', 'Dollar', 13000, 0, 1)"));
        reload();
        repository()->update(QStringLiteral("cur-usd"), QStringLiteral("US Dollar"), std::nullopt, QStringLiteral("$"), 2);
        settle();
        // A currency that has a server id gets an update entry of its own, unlike the unsent one
        // that folds into its create.
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/currency/update"));
        QCOMPARE(entries[0].method, QStringLiteral("PUT"));
        QCOMPARE(entries[0].operation, QStringLiteral("update"));
        // With the version it was made on and the name it replaced, for a merge with a newer copy.
        QCOMPARE(entries[0].payload,
                 QStringLiteral(R"({"id":1001,"country":"USD","currency_code":"USD","currency_symbol":"$",)"
                                R"("exchange_rate":13000.0,"name":"US Dollar","decimal_places":2,"version":1,"_edited":{"name":"Dollar"}})"));
        push();
        // toJsonText gives JSON, so a text value comes with its quotes.
        QCOMPARE(toJsonText(server().find(1001)->value("name", Json())), QStringLiteral("\"US Dollar\""));
        compareWithServer();
    }

    void rateUpdateOnline_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("answer"); // 0: the route's own answer; -1: the connection breaks
        QTest::addColumn<QString>("failure");
        // The failure column is written in the words of failureOf(), with the empty text for
        // success.
        QTest::newRow("accepted") << "cur-usd" << true << 0 << "";
        QTest::newRow("not the owner") << "cur-usd" << true << 403 << "forbidden";
        QTest::newRow("refused") << "cur-usd" << true << 422 << "http 422";
        QTest::newRow("no answer") << "cur-usd" << true << -1 << "offline";
        QTest::newRow("offline") << "cur-usd" << false << 0 << "offline";
        // This currency has no server id, so there is nothing to name in the request's path. The
        // user is told the same as without a connection, though the monitor says online.
        QTest::newRow("never reached the server") << "cur-eur" << true << 0 << "offline";
        QTest::newRow("unknown currency") << "cur-none" << true << 0 << "other: العملة غير موجودة";
    }
    void rateUpdateOnline()
    {
        QFETCH(QString, id);
        QFETCH(bool, online);
        QFETCH(int, answer);
        QFETCH(QString, failure);
        server().create({{"currency_code", "USD"}, {"name", "Dollar"}, {"exchange_rate", 12000}});
        // The dollar's row starts as not synced so that an accepted rate shows twice: 12000.0/0
        // becomes 13000.0/1. A row already marked as synced would hide the second half.
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, "
                            "synced) VALUES ('cur-usd', '1000', 'USD', '$', 'Dollar', 12000, 0), "
                            "('cur-eur', NULL, 'EUR', '€', 'Euro', 14000, 0)"));
        reload();
        // Set after the session and the list are ready, so that it touches the rate request alone.
        _monitor->setOnline(online);
        // Each failure is bound to the rate route, so another request cannot use it up before the
        // one under test.
        if (answer > 0)
            _tenant->failNext(InjectedFailure::withStatus(answer), QStringLiteral("/api/v1/currency/update-rate/*"));
        else if (answer < 0)
            _tenant->failNext(InjectedFailure::dropAfterHandling(), QStringLiteral("/api/v1/currency/update-rate/*"));

        // outcome() holds on to the exception instead of failing the test, so the accepted and the
        // failing rows run through the same checks.
        const Outcome<bool> o = outcome(repository()->updateRateOnline(id, 13000));
        QCOMPARE(failureOf(o), failure);
        const auto sent = _tenant->requestsMatching(QStringLiteral("/api/v1/currency/update-rate/*"));
        // A refusal and a broken connection still count as a request sent. Being offline, lacking
        // a server id and being unknown are found out beforehand and must send nothing.
        const bool reachesServer = online && id == QLatin1String("cur-usd");
        QCOMPARE(sent.size(), reachesServer ? 1 : 0);
        if (reachesServer) {
            QCOMPARE(sent[0].path, QStringLiteral("/api/v1/currency/update-rate/1000"));
            QCOMPARE(sent[0].method, QByteArray("POST"));
            const Json body = sent[0].json().value_or(Json());
            // The rate goes alone, so that the request cannot overwrite other fields of the
            // server's record with older local ones.
            QCOMPARE(body.size(), size_t(1));
            QCOMPARE(body.value("exchange_rate", Json()).get<double>(), 13000.0);
            // The queued create carries a key for repeats; this direct request is sent without
            // one.
            QVERIFY(sent[0].header("Idempotency-Key").isEmpty());
        }
        const QString stored = value(QStringLiteral("SELECT exchange_rate || '/' || synced FROM currencies WHERE id = 'cur-usd'"));
        // Nothing is queued either way.
        QVERIFY(queued().empty());
        if (failure.isEmpty()) {
            QCOMPARE(stored, QStringLiteral("13000.0/1"));
            QCOMPARE(item(id)->exchangeRate, 13000.0);
            // One point from loading at 12000 and one added by the change to 13000, the newest
            // last.
            QCOMPARE(item(id)->rateHistory.size(), size_t(2));
            QCOMPARE(item(id)->rateHistory.back().rate, 13000.0);
            compareWithServer();
        } else {
            // A failed change must leave the dollar as it was, in the table and in the list. The
            // dollar is checked even where the row names another currency, which also shows that a
            // wrong id does not touch it. The server is not compared here, since after a broken
            // connection its rate may differ.
            QCOMPARE(stored, QStringLiteral("12000.0/0"));
            QCOMPARE(item(QStringLiteral("cur-usd"))->exchangeRate, 12000.0);
            QCOMPARE(item(QStringLiteral("cur-usd"))->rateHistory.size(), size_t(1));
        }
    }

    void rateUpdateNamesTheServerIdAsOneSegment()
    {
        // An id holding slashes, dots and a question mark, each of which means something in a URL
        // unless it is encoded.
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate) "
                            "VALUES ('cur-odd', '7/../../x?y', 'USD', '$', 'Dollar', 12000)"));
        reload();
        // The outcome is dropped because the tenant has no such record; what counts is the address
        // that was asked for.
        outcome(repository()->updateRateOnline(QStringLiteral("cur-odd"), 13000));
        // The pattern covers the whole currency endpoint and not just update-rate, so a path that
        // had climbed one level would still turn up here.
        const auto sent = _tenant->requestsMatching(QStringLiteral("/api/v1/currency/*"));
        QCOMPARE(sent.size(), 1);
        // The server reads the path decoded: sent as written, the dots would have climbed out of the
        // endpoint and "?" would have started a query.
        QCOMPARE(sent[0].path, QStringLiteral("/api/v1/currency/update-rate/7/../../x?y"));
        QVERIFY(sent[0].query.isEmpty());
    }

    // A change still queued carries the old rate; sent after the rate change it would undo it.
    // The rate was the server's only change since the copy the change was made on, so the copy and
    // the change take the version the rate's answer names and the change is sent at once. Had the
    // server changed the currency before (another device's symbol), both keep the version they
    // were made on, and the change is merged with the server's copy when it is refused as stale.
    void rateUpdateCarriesIntoAQueuedChange_data()
    {
        QTest::addColumn<bool>("changedElsewhere");
        QTest::newRow("the rate the server's only change") << false;
        QTest::newRow("changed elsewhere before the rate") << true;
    }
    // The versions, step by step: the record and the local copy start at 1, and the rename is
    // queued on 1. With the rate alone, the server moves to 2 and both local versions follow. With
    // a symbol changed elsewhere, that makes 2 and the rate makes 3, so the local side stays at 1
    // and the push is refused as stale.
    void rateUpdateCarriesIntoAQueuedChange()
    {
        QFETCH(bool, changedElsewhere);
        server().create({{"currency_code", "USD"}, {"name", "Dollar"}, {"exchange_rate", 12000}});
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, "
                            "synced) VALUES ('cur-usd', '1000', 'USD', '$', 'Dollar', 12000, 1)"));
        reload();
        repository()->update(QStringLiteral("cur-usd"), QStringLiteral("US Dollar"), std::nullopt, QStringLiteral("$"), 2);
        // The rename has to be in the queue before the rate changes, or there would be no waiting
        // entry for the new rate to go into.
        settle();
        if (changedElsewhere)
            server().update(1000, {{"currency_symbol", "US$"}});
        finish(repository()->updateRateOnline(QStringLiteral("cur-usd"), 13000));
        const QString version = changedElsewhere ? QStringLiteral("1") : QStringLiteral("2");
        QCOMPARE(value(QStringLiteral("SELECT version FROM currencies WHERE id = 'cur-usd'")), version);
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        // Whichever version it keeps, the waiting entry must hold the new rate; with 12000 it
        // would undo the change just made.
        const Json payload = *parseJson(entries[0].payload);
        QCOMPARE(toJsonText(payload["exchange_rate"]), QStringLiteral("13000.0"));
        QCOMPARE(toJsonText(payload["version"]), version);
        // Sent on version 2, the change is accepted at once. Sent on version 1 while the server is
        // at 3, it is turned down, and the push leaves a merged entry behind for the next one.
        push();
        const std::optional<Json> record = server().find(1000);
        QCOMPARE(record->value("exchange_rate", Json()).get<double>(), 13000.0);
        if (changedElsewhere) {
            // Refused as stale, and merged: sent again, the symbol is the server's.
            QCOMPARE(toJsonText(record->value("name", Json())), QStringLiteral("\"Dollar\""));
            // The merge takes each field from the side that changed it: the symbol from the
            // server, the name from the local edit. It now stands on version 3, the server's
            // current one.
            const Json merged = *parseJson(queued().at(0).payload);
            QCOMPARE(toJsonText(merged["currency_symbol"]), QStringLiteral("\"US$\""));
            QCOMPARE(toJsonText(merged["name"]), QStringLiteral("\"US Dollar\""));
            QCOMPARE(toJsonText(merged["version"]), QStringLiteral("3"));
            // The server still has the old name until the merged entry is sent, so comparing the
            // two sides here would report a difference that is expected.
            return;
        }
        QCOMPARE(toJsonText(record->value("name", Json())), QStringLiteral("\"US Dollar\""));
        compareWithServer();
    }

    void removingTheBaseChangesNothing()
    {
        addSynced();
        // The base currency is the one being removed. The list, the table and the queue are
        // checked in turn, because a removal leaves its mark in each of them.
        repository()->remove(QStringLiteral("cur-syp"));
        settle();
        QCOMPARE(list().size(), size_t(2));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM currencies")), QStringLiteral("2"));
        QVERIFY(queued().empty());
    }

    void removeOfASyncedCurrencyDeletesItOnTheServer()
    {
        server().create({{"currency_code", "USD"}, {"exchange_rate", 13000}});
        exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, "
                            "synced) VALUES ('cur-usd', '1000', 'USD', '$', 'Dollar', 13000, 1)"));
        reload();
        repository()->remove(QStringLiteral("cur-usd"));
        // Checked before settle(): the currency leaves the list at once, before the row and the
        // queue are dealt with.
        QVERIFY(list().empty());
        settle();
        const auto entries = queued();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/currency/delete"));
        QCOMPARE(entries[0].method, QStringLiteral("POST"));
        QCOMPARE(entries[0].operation, QStringLiteral("delete"));
        // The local id "cur-usd" means nothing to the server, so the entry names the server's id,
        // as a number.
        QCOMPARE(entries[0].payload, QStringLiteral(R"({"id":1000})"));
        push();
        QCOMPARE(server().size(), qsizetype(0));
        compareWithServer();
    }

    void unsentCurrencyRemovedNeverReachesTheServer()
    {
        const QString id = result(repository()->add(QStringLiteral("EUR"), QStringLiteral("Euro"), std::nullopt,
                                                    QStringLiteral("€"), 0.9, 2));
        repository()->remove(id);
        settle();
        // The removal takes the waiting create with it, and no delete is queued for a record that
        // the server never had.
        QVERIFY(queued().empty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM currencies")), QStringLiteral("0"));
        push();
        // The pattern covers both store and delete, so neither half of the pair may have been
        // sent.
        QVERIFY(_tenant->requestsMatching(QStringLiteral("/api/v1/currency/*")).isEmpty());
        QCOMPARE(server().size(), qsizetype(0));
    }

    // The create is on the wire when the currency is removed: the server will have it, so its
    // delete follows, and the currency stays out of the list meanwhile, a pull included.
    void removeWhileTheCreateIsSentDeletesItAfterwards()
    {
        const QString id = result(repository()->add(QStringLiteral("EUR"), QStringLiteral("Euro"), std::nullopt,
                                                    QStringLiteral("€"), 0.9, 2));
        // Set before the push starts; otherwise the reply could arrive before the removal and the
        // test would miss the moment it is about.
        _tenant->holdReplies(QStringLiteral("/api/v1/currency/store"));
        // The push is kept and not awaited, since it cannot end while its reply is held. Waiting
        // for the request shows that the create has left before remove() is called.
        auto pushing = _scope->read(syncEngineProvider)->pushPending();
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/currency/store")));
        repository()->remove(id);
        settle();
        QVERIFY(!item(id));
        // The row stays, marked for deletion, because the create's reply still has to leave the
        // server's id in it. Without that id the delete could not name the record.
        QCOMPARE(value(QStringLiteral("SELECT pending_deletion FROM currencies WHERE id = ?"), {id}), QStringLiteral("1"));
        // Reading the table again must not bring the row back into the list.
        reload();
        QVERIFY(!item(id));

        // The holding ends before the held reply is let go, so that the requests that follow, the
        // delete among them, are answered normally.
        _tenant->stopHolding();
        _tenant->releaseAll();
        finish(std::move(pushing));
        // The id arrived with the late reply and was stored in the hidden row.
        const QString serverId = value(QStringLiteral("SELECT server_id FROM currencies WHERE id = ?"), {id});
        QCOMPARE(serverId, QString::number(server().records().front()["id"].get<qint64>()));

        // The pull finds the server's copy and keeps it hidden.
        auto pull = std::dynamic_pointer_cast<DataSyncService>(_scope->read(dataSyncServiceProvider));
        QVERIFY(pull);
        finish(pull->syncCurrencies());
        reload();
        QVERIFY(list().empty());

        // The first push carried the create; this one carries the delete, now that the id is
        // known. The row goes once the server has deleted its record.
        push();
        const auto deletes = _tenant->requestsTo(QStringLiteral("/api/v1/currency/delete"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(toJsonText(deletes[0].json().value_or(Json())), QStringLiteral("{\"id\":") + serverId + QLatin1Char('}'));
        QCOMPARE(server().size(), qsizetype(0));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM currencies")), QStringLiteral("0"));
        compareWithServer();
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
VELMORA_TEST_GUILESS_MAIN(CurrencyWritesTest)
#include "tst_currency_writes.moc"
