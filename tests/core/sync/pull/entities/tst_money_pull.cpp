// The currency, chart-of-accounts and cost-centre pulls against the fake tenant on 127.0.0.1 and a
// real database file: the base currency only where the server marks it, the purge of a full
// currency pull and the reload of the currency list; the account tree stored root first with local
// parents, balances that local vouchers moved kept, accounts made here adopted (one the push linked
// while the chart was read too, and kept when that chart lacks it), a chart that failed to store
// leaving no unwritten id in the cache, and the purge that a partial flat list never feeds; cost
// centres linked to parents stored before them.
#include "core/db/database_test_support.h"
#include "core/platform/debug_log.h"
#include "features/currency/data/currency_repository.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kAccountTree = QStringLiteral("/api/v1/accounts/tree");
const QString kAccountList = QStringLiteral("/api/v1/accounts");

Json node(int id, const char *code, Json extra = Json::object())
{
    Json n{{"id", id}, {"code", code}, {"name", code}};
    n.update(extra);
    return n;
}

} // namespace

class MoneyPullTest : public QObject {
    Q_OBJECT

    PullFixture f;

    // The chart the tree request answers with.
    void answerTree(Json nodes)
    {
        f.tenant().onHandler("GET", kAccountTree, [nodes](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"data", nodes}});
        });
    }
    void account(const QString &id, const std::optional<QString> &serverId, const QString &code, Json extra = Json::object())
    {
        f.exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, current_balance, synced, is_system, "
                              "currency_id, sub_type, idempotency_key, created_at) VALUES (?, ?, ?, ?, 'asset', 'debit', ?, ?, ?, ?, ?, ?, ?)"),
               {id, SqlValue(serverId), code, code, extra.value("balance", 0.0), qint64(extra.value("synced", 1)),
                qint64(extra.value("system", 0)), SqlValue(jsonTextAt(extra, "currency")), SqlValue(jsonTextAt(extra, "sub_type")),
                SqlValue(jsonTextAt(extra, "key")), qint64(extra.value("created", 100))});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(f.start({{.store = "currencies", .path = "/currency/list", .listKey = "currencies"},
                         {.store = "cost_centers", .path = "/cost-centers/list", .listKey = ""}}));
    }

    void cleanup() { f.stop(); }

    // ---- currencies ----

    // A rate of 1.0 does not make a currency the base one: only the server's own mark does.
    void theBaseCurrencyIsTheOneTheServerMarks_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("stored"); // exchange_rate is_base

        QTest::newRow("rate 1, not marked") << QByteArray(R"({"exchange_rate": 1, "is_base": false})") << "1.0 0";
        QTest::newRow("no rate") << QByteArray(R"({})") << "1.0 0";
        QTest::newRow("is_base true") << QByteArray(R"({"exchange_rate": 3.75, "is_base": true})") << "3.75 1";
        QTest::newRow("is_base 1") << QByteArray(R"({"exchange_rate": "1", "is_base": 1})") << "1.0 1";
        QTest::newRow("is_default 1") << QByteArray(R"({"is_default": 1})") << "1.0 1";
        QTest::newRow("is_default true") << QByteArray(R"({"exchange_rate": 1.0, "is_default": true})") << "1.0 0";
    }

    void theBaseCurrencyIsTheOneTheServerMarks()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, stored);

        Json row = *parseJson(fields);
        row["currency_code"] = "SAR";
        f.store(QStringLiteral("currencies")).create(row);

        f.pull(f.service()->syncCurrencies());
        QCOMPARE(f.column(QStringLiteral("SELECT exchange_rate || ' ' || is_base FROM currencies")), QStringList{stored});
    }

    void aCurrencyIsStoredAsTheServerSendsIt_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("stored"); // code|symbol|name|name_ar|places|country|active

        QTest::newRow("localized name") << QByteArray(R"({"code": "EGP", "symbol": "E£", "name": {"en": "Pound", "ar": "جنيه"}})")
                                        << "EGP|E£|Pound|جنيه|2||1";
        QTest::newRow("no name, no code") << QByteArray(R"({"decimal_places": "3", "country": "OM"})") << "|||<null>|3|OM|1";
        QTest::newRow("status 0 wins over is_active") << QByteArray(R"({"currency_code": "USD", "status": 0, "is_active": true})")
                                                      << "USD|USD|USD|<null>|2||0";
        QTest::newRow("status as text 0") << QByteArray(R"({"currency_code": "USD", "status": "0", "name_ar": "دولار"})")
                                          << "USD|USD|USD|دولار|2||1";
        QTest::newRow("is_active false") << QByteArray(R"({"currency_code": "USD", "is_active": false, "decimal_places": 0.9})")
                                         << "USD|USD|USD|<null>|0||0";
    }

    void aCurrencyIsStoredAsTheServerSendsIt()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, stored);

        f.store(QStringLiteral("currencies")).create(*parseJson(fields));
        f.pull(f.service()->syncCurrencies());
        QCOMPARE(f.column(QStringLiteral("SELECT currency_code || '|' || currency_symbol || '|' || name || '|' || "
                                         "COALESCE(name_ar, '<null>') || '|' || decimal_places || '|' || country || '|' || active "
                                         "FROM currencies")),
                 QStringList{stored});
    }

    // A server that keeps no Arabic name sends none, and the one entered here stays; one it sends
    // replaces it.
    void anArabicNameTheServerDoesNotSendIsKept_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("nameAr");
        QTest::newRow("none sent") << QByteArray(R"({"currency_code": "EUR", "name": "Euro"})") << "يورو";
        QTest::newRow("a localized name without Arabic") << QByteArray(R"({"currency_code": "EUR", "name": {"en": "Euro"}})") << "يورو";
        QTest::newRow("sent") << QByteArray(R"({"currency_code": "EUR", "name": {"en": "Euro", "ar": "اليورو"}})") << "اليورو";
    }
    void anArabicNameTheServerDoesNotSendIsKept()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QString, nameAr);
        const Json record = f.store(QStringLiteral("currencies")).create(*parseJson(fields));
        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, name_ar, synced) "
                              "VALUES ('cur-eur', ?, 'EUR', '€', 'Euro', 'يورو', 1)"),
               {QString::number(record["id"].get<qint64>())});
        f.pull(f.service()->syncCurrencies());
        QCOMPARE(f.column(QStringLiteral("SELECT name_ar FROM currencies WHERE id = 'cur-eur'")), QStringList{nameAr});
    }

    // A full pull removes the currencies the server no longer lists, the base one too, but never one
    // made here (which the server's currency of the same code does not adopt); then the currency
    // list in memory is read again. A pull with a cursor, or an empty answer, removes nothing.
    void aFullCurrencyPullRemovesWhatTheServerDropped_data()
    {
        QTest::addColumn<bool>("withCursor");
        QTest::addColumn<bool>("serverHasOne");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("from scratch") << false << true << QStringList{"c-here"};
        QTest::newRow("with a cursor") << true << true << QStringList{"c-gone", "c-here"};
        QTest::newRow("empty answer") << false << false << QStringList{"c-gone", "c-here"};
    }

    void aFullCurrencyPullRemovesWhatTheServerDropped()
    {
        QFETCH(bool, withCursor);
        QFETCH(bool, serverHasOne);
        QFETCH(QStringList, kept);

        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, is_base) VALUES "
                              "('c-gone', '999', 'OLD', 'O', 1), ('c-here', NULL, 'USD', '$', 0)"));
        if (withCursor)
            QVERIFY(f.setCursor(QStringLiteral("currencies"), QStringLiteral("2000-01-01")));
        std::optional<Json> usd;
        if (serverHasOne)
            usd = f.store(QStringLiteral("currencies")).create({{"currency_code", "USD"}, {"exchange_rate", 3.75}});
        // The repository has read the table before the pull; the pull makes it read it again.
        const auto listed = [this](const QString &serverId) {
            for (const CurrencyItem &item : f.scope().read(currencyRepositoryProvider)) {
                if (item.serverId == serverId)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(listed(QStringLiteral("999")));

        DebugLogCapture capture;
        f.pull(f.service()->syncCurrencies());

        QCOMPARE(f.column(QStringLiteral("SELECT id FROM currencies WHERE id LIKE 'c-%' ORDER BY id")), kept);
        if (!serverHasOne) {
            QCOMPARE(f.cursor(QStringLiteral("currencies")).has_value(), withCursor);
            QVERIFY(capture.lines().filter(QStringLiteral("currencies (delta=")).isEmpty());
            return;
        }
        const QString serverId = plainText((*usd)["id"]);
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM currencies WHERE currency_code = 'USD'")), QStringList{"2"});
        QCOMPARE(f.cursor(QStringLiteral("currencies")), std::optional<QString>(plainText((*usd)["updated_at"])));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 1 currencies (delta=")
                                 + (withCursor ? QLatin1String("true") : QLatin1String("false")) + QLatin1Char(')')));
        QVERIFY(f.service()->idCache(IdCacheKind::Currency).contains(serverId));
        QTRY_VERIFY(listed(serverId));
        QCOMPARE(listed(QStringLiteral("999")), withCursor);
        if (!withCursor)
            QVERIFY(!f.service()->idCache(IdCacheKind::Currency).value(QStringLiteral("999")).isEmpty()); // purged entries stay
        if (withCursor) {
            const auto asked = f.tenant().requestsTo(QStringLiteral("/api/v1/currency/list"));
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("updated_since")), QStringLiteral("2000-01-01"));
            QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
        }
    }

    // One answer holds a page of at most 100 currencies: a full pull removes nothing unless the
    // answer holds the whole list. Rows without an id are left out with one line, not stored under
    // "null" as one currency.
    void aCurrencyPageThatIsNotTheWholeListRemovesNothing_data()
    {
        QTest::addColumn<int>("listed");
        QTest::addColumn<bool>("purged");
        QTest::newRow("a full page, more to come") << 100 << false;
        QTest::newRow("the whole list") << 99 << true;
    }
    void aCurrencyPageThatIsNotTheWholeListRemovesNothing()
    {
        QFETCH(int, listed);
        QFETCH(bool, purged);
        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('c-far', '9999', 'FAR', 'F')"));
        for (int i = 0; i < listed; ++i)
            f.store(QStringLiteral("currencies")).create({{"currency_code", QStringLiteral("C%1").arg(i).toStdString()}});
        f.tenant().route("GET", QStringLiteral("/currency/list"), [this](const RecordedRequest &) {
            Json list = Json::array();
            for (const Json &record : f.store(QStringLiteral("currencies")).records()) {
                if (list.size() < 100)
                    list.push_back(record);
            }
            list.push_back(Json{{"currency_code", "NOID"}});
            list.push_back(Json{{"id", nullptr}, {"currency_code", "NULLID"}});
            return ScriptedResponse::json(200, Json{{"currencies", list}, {"total", f.store(QStringLiteral("currencies")).size()}});
        });
        f.store(QStringLiteral("currencies")).create({{"currency_code", "LAST"}});

        DebugLogCapture capture;
        f.pull(f.service()->syncCurrencies());
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM currencies WHERE id = 'c-far'")), QStringList{purged ? "0" : "1"});
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM currencies WHERE currency_code IN ('NOID', 'NULLID') OR server_id = 'null'")),
                 QStringList{"0"});
        QVERIFY2(capture.contains(QStringLiteral("DataSync: /currency/list: 2 row(s) without an \"id\" skipped")),
                 qPrintable(capture.lines().join(QLatin1Char('\n'))));
    }

    // A refused currency list reaches the caller, which decides what follows; nothing is removed.
    void aRefusedCurrencyListReachesTheCaller()
    {
        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('c-1', '5', 'USD', '$')"));
        f.tenant().failNext(InjectedFailure::withStatus(500), QStringLiteral("/api/v1/currency/list"));
        const auto o = outcome(f.service()->syncCurrencies());
        QVERIFY(o.failed());
        QCOMPARE(f.column(QStringLiteral("SELECT id FROM currencies")), QStringList{"c-1"});
        QVERIFY(!f.cursor(QStringLiteral("currencies")));
    }

    // ---- accounts ----

    // The tree is stored depth first: root, its first child, that child's child, its second child,
    // each under the local id of the node it sits in (not the "parent_id" it carries).
    void anAccountTreeIsStoredRootFirstWithLocalParents()
    {
        answerTree(Json::array({node(1, "1000", {{"children", Json::array({node(2, "1100", {{"children", Json::array({node(3, "1110")})}}),
                                                                           node(4, "1200", {{"parent_id", 77}})})}}),
                                node(5, "2000", {{"parent_id", 1}})}));

        f.pull(f.service()->syncAccounts());

        QCOMPARE(f.column(QStringLiteral("SELECT a.code || ' ' || COALESCE(p.code, '-') || ' ' || a.is_parent FROM accounts a "
                                         "LEFT JOIN accounts p ON p.id = a.parent_id ORDER BY a.rowid")),
                 (QStringList{"1000 - 1", "1100 1000 1", "1110 1100 0", "1200 1000 0", "2000 1000 0"}));
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE parent_id IS NOT NULL AND parent_id NOT IN (SELECT id FROM accounts)")),
                 QStringList{"0"});
        QCOMPARE(f.tenant().requestsTo(kAccountList).size(), 0);
    }

    // A balance that a voucher the server has not accepted yet may have moved stays as it is here;
    // every other column follows the server.
    void anAccountOnAPendingVoucherKeepsItsBalance_data()
    {
        QTest::addColumn<QString>("queueStatus"); // empty: no queued voucher
        QTest::addColumn<QString>("placeholder"); // the local voucher of a "sale" or a "return"; empty: a server voucher
        QTest::addColumn<bool>("accountSynced");
        QTest::addColumn<bool>("otherWork"); // something else still waits in the queue
        QTest::addColumn<QString>("balance"); // and the synced flag: a balance kept back stays unsynced

        QTest::newRow("queued, pending") << "pending" << "" << true << false << "40.0 0";
        QTest::newRow("queued, failed") << "failed" << "" << true << false << "40.0 0";
        QTest::newRow("queued, in progress") << "in_progress" << "" << true << false << "40.0 0";
        QTest::newRow("queued, completed") << "completed" << "" << true << false << "250.0 1";
        QTest::newRow("sale's local voucher") << "" << "sale" << true << false << "40.0 0";
        // The return pull takes such a voucher back from the balance once the server's stands in
        // its place: the balance must still hold it then.
        QTest::newRow("return's local voucher") << "" << "return" << true << false << "40.0 0";
        QTest::newRow("account not synced") << "" << "" << false << true << "40.0 0";
        // Every local move has reached the server: its balance holds them all.
        QTest::newRow("account not synced, nothing left to send") << "" << "" << false << false << "250.0 1";
        QTest::newRow("nothing pending") << "" << "" << true << false << "250.0 1";
    }

    void anAccountOnAPendingVoucherKeepsItsBalance()
    {
        QFETCH(QString, queueStatus);
        QFETCH(QString, placeholder);
        QFETCH(bool, accountSynced);
        QFETCH(bool, otherWork);
        QFETCH(QString, balance);

        account(QStringLiteral("a-cash"), QStringLiteral("1"), QStringLiteral("1000"), {{"balance", 40.0}, {"synced", accountSynced ? 1 : 0}});
        f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date, order_id, return_ref) "
                              "VALUES ('v-1', ?, 'RV-1', 'RV', 0, ?, ?)"),
               {placeholder.isEmpty() ? SqlValue(QStringLiteral("80")) : SqlValue(),
                placeholder == QLatin1String("sale") ? SqlValue(QStringLiteral("o-1")) : SqlValue(),
                placeholder == QLatin1String("return") ? SqlValue(QStringLiteral("sales_return:r-1")) : SqlValue()});
        f.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit) VALUES ('vi-1', 'v-1', 'a-cash', 'Cash', 40)"));
        if (!queueStatus.isEmpty())
            f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                                  "VALUES ('voucher', 'v-1', 'create', '{}', '/vouchers', 'POST', ?)"),
                   {queueStatus});
        if (otherWork)
            f.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                                  "VALUES ('supplier_payment', 'sp-1', 'create', '{}', '/purchase/payment/store', 'POST', 'pending')"));
        answerTree(Json::array({node(1, "1001", {{"name", "Cash box"}, {"current_balance", 250}, {"opening_balance", 10}})}));

        f.pull(f.service()->syncAccounts());
        QCOMPARE(f.column(QStringLiteral("SELECT current_balance || ' ' || code || ' ' || name || ' ' || opening_balance || ' ' || synced "
                                         "FROM accounts")),
                 QStringList{balance.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" 1001 Cash box 10.0 ") + balance.section(QLatin1Char(' '), 1, 1)});
    }

    // The accounts the server no longer lists go (system accounts and those made here stay), but a
    // flat list read because the tree could not be had removes nothing unless it holds the whole
    // chart, as the server's count says.
    void unlistedAccountsGoOnlyWithTheWholeChart_data()
    {
        QTest::addColumn<bool>("treeFails");
        QTest::addColumn<QByteArray>("count"); // the flat list's "total"; empty: none
        QTest::addColumn<bool>("purged");

        QTest::newRow("tree") << false << QByteArray() << true;
        QTest::newRow("flat list, whole") << true << QByteArray("2") << true;
        QTest::newRow("flat list without a count") << true << QByteArray() << false;
        QTest::newRow("flat list, more on the server") << true << QByteArray("650") << false;
    }

    void unlistedAccountsGoOnlyWithTheWholeChart()
    {
        QFETCH(bool, treeFails);
        QFETCH(QByteArray, count);
        QFETCH(bool, purged);

        account(QStringLiteral("a-gone"), QStringLiteral("900"), QStringLiteral("9000"));
        account(QStringLiteral("a-system"), QStringLiteral("901"), QStringLiteral("9001"), {{"system", 1}});
        account(QStringLiteral("a-here"), std::nullopt, QStringLiteral("9002"));
        const Json chart = Json::array({node(1, "1000"), node(2, "2000")});
        if (treeFails)
            f.tenant().on("GET", kAccountTree, ScriptedResponse::json(500, Json{{"message", "Server Error"}}));
        else
            answerTree(chart);
        Json flat{{"accounts", chart}};
        if (!count.isEmpty())
            flat["total"] = count.toInt();
        f.tenant().on("GET", kAccountList, ScriptedResponse::json(200, flat));

        f.pull(f.service()->syncAccounts());

        QCOMPARE(f.column(QStringLiteral("SELECT code FROM accounts WHERE server_id IN ('1', '2') ORDER BY code")), (QStringList{"1000", "2000"}));
        QCOMPARE(f.column(QStringLiteral("SELECT id FROM accounts WHERE id LIKE 'a-%' ORDER BY id")),
                 (purged ? QStringList{"a-here", "a-system"} : QStringList{"a-gone", "a-here", "a-system"}));
        const auto asked = f.tenant().requestsTo(kAccountList);
        QCOMPARE(asked.size(), treeFails ? 1 : 0);
        if (treeFails) {
            QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
            QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("offset")), QStringLiteral("1"));
        }
    }

    // An account made here that the server now holds is taken over instead of copied: by its
    // idempotency key, else by its code, else as the oldest cash box of its currency.
    void anAccountMadeHereIsAdopted_data()
    {
        QTest::addColumn<QByteArray>("server"); // the server's account, beside "id": 7
        QTest::addColumn<QString>("adopted");   // the local account that gets server id 7; empty: a new one

        QTest::newRow("by idempotency key") << QByteArray(R"({"code": "5555", "idempotency_key": "k-1"})") << "a-key";
        QTest::newRow("by code") << QByteArray(R"({"account_code": "1300"})") << "a-code";
        QTest::newRow("oldest cash box of the currency") << QByteArray(R"({"code": "1999", "currency_id": 44, "sub_type": "bank"})")
                                                         << "a-cash-old";
        QTest::newRow("currency without a local row") << QByteArray(R"({"code": "1999", "currency_id": 45})") << "";
        QTest::newRow("no code") << QByteArray(R"({"code": ""})") << "";
    }

    void anAccountMadeHereIsAdopted()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, adopted);

        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('cur-usd', '44', 'USD', '$')"));
        account(QStringLiteral("a-key"), std::nullopt, QStringLiteral("1400"), {{"key", "k-1"}});
        account(QStringLiteral("a-code"), std::nullopt, QStringLiteral("1300"));
        account(QStringLiteral("a-cash-new"), std::nullopt, QStringLiteral("1501"), {{"currency", "cur-usd"}, {"sub_type", "asset_cash"}, {"created", 200}});
        account(QStringLiteral("a-cash-old"), std::nullopt, QStringLiteral("1502"), {{"currency", "cur-usd"}, {"sub_type", "asset_cash"}, {"created", 100}});
        account(QStringLiteral("a-empty"), std::nullopt, QString());
        Json row = *parseJson(server);
        row["id"] = 7;
        answerTree(Json::array({row}));

        f.pull(f.service()->syncAccounts());
        const QStringList linked = f.column(QStringLiteral("SELECT id FROM accounts WHERE server_id = '7'"));
        QCOMPARE(linked.size(), 1);
        if (adopted.isEmpty())
            QVERIFY2(!linked.first().startsWith(QLatin1String("a-")), qPrintable(linked.first()));
        else
            QCOMPARE(linked.first(), adopted);
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM accounts")), QStringList{adopted.isEmpty() ? "6" : "5"});
    }

    // The push of an account made here may give it its server id while the chart is read: the
    // pull finds the row by that id instead of storing the server's account a second time.
    void anAccountThePushLinksWhileTheChartIsReadIsStoredOnce()
    {
        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('cur-usd', '44', 'USD', '$')"));
        account(QStringLiteral("a-usd"), std::nullopt, QStringLiteral("11011"), {{"currency", "cur-usd"}, {"sub_type", "asset_cash"}});
        std::shared_ptr<AppDatabase> db = f.db();
        auto pushed = std::make_shared<std::optional<QCoro::Task<void>>>();
        f.tenant().onHandler("GET", kAccountTree, [db, pushed](const RecordedRequest &) {
            pushed->emplace(db->customStatement(QStringLiteral("UPDATE accounts SET server_id = '9', synced = 1 WHERE id = 'a-usd'")));
            return ScriptedResponse::json(200, Json{{"data", Json::array({node(9, "11011", {{"current_balance", 7.5}, {"currency_id", 44}})})}});
        });

        f.pull(f.service()->syncAccounts());
        QCOMPARE(f.column(QStringLiteral("SELECT id || ' ' || server_id || ' ' || current_balance FROM accounts")),
                 QStringList{"a-usd 9 7.5"});
    }

    // A chart read before the server had an account made here says nothing of it when the push
    // links it meanwhile: the account stays, with the lines that name it.
    void anAccountThePushLinksAfterTheChartWasReadStays()
    {
        account(QStringLiteral("a-cash"), QStringLiteral("1"), QStringLiteral("1101"));
        account(QStringLiteral("a-usd"), std::nullopt, QStringLiteral("11011"), {{"sub_type", "asset_cash"}});
        std::shared_ptr<AppDatabase> db = f.db();
        auto pushed = std::make_shared<std::optional<QCoro::Task<void>>>();
        f.tenant().onHandler("GET", kAccountTree, [db, pushed](const RecordedRequest &) {
            pushed->emplace(db->customStatement(QStringLiteral("UPDATE accounts SET server_id = '9', synced = 1 WHERE id = 'a-usd'")));
            return ScriptedResponse::json(200, Json{{"data", Json::array({node(1, "1101")})}});
        });

        f.pull(f.service()->syncAccounts());
        QCOMPARE(f.column(QStringLiteral("SELECT id || ' ' || server_id FROM accounts ORDER BY id")), (QStringList{"a-cash 1", "a-usd 9"}));
    }

    // A chart that could not be stored leaves no local id in the pull's cache for a row it did not
    // write: the voucher lines pulled next would name accounts that do not exist.
    void aChartThatFailsToStoreLeavesNoIdOfAnUnwrittenRow()
    {
        account(QStringLiteral("a-cash"), QStringLiteral("1"), QStringLiteral("1101"));
        f.exec(QStringLiteral("CREATE TRIGGER refuse_account BEFORE INSERT ON accounts WHEN NEW.code = '9999' "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        answerTree(Json::array({node(1, "1101"), node(2, "2101"), node(3, "9999")}));

        bool failed = false;
        auto run = [](std::shared_ptr<EntityPullService> s, bool *failed) -> QCoro::Task<void> {
            try {
                auto pull = s->syncAccounts();
                co_await pull;
            } catch (...) {
                *failed = true;
            }
        };
        f.pull(run(f.service(), &failed));
        QVERIFY(failed);
        const IdCache &cache = f.service()->idCache(IdCacheKind::Account);
        QCOMPARE(QStringList(cache.keyBegin(), cache.keyEnd()), QStringList{"1"});
        QCOMPARE(cache.value(QStringLiteral("1")), QStringLiteral("a-cash"));
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM accounts")), QStringList{"1"});
    }

    void anAccountIsStoredAsTheServerSendsIt_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("stored"); // type nature active currency name name_ar

        QTest::newRow("expense without nature") << QByteArray(R"({"type": "EXPENSE", "name": {"en": "Rent", "ar": "إيجار"}})")
                                                << "EXPENSE debit 1 cur-old Rent إيجار";
        QTest::newRow("revenue without nature") << QByteArray(R"({"account_type": "revenue", "status": "0", "account_name": "Sales"})")
                                                << "revenue credit 1 cur-old Sales -";
        QTest::newRow("no type") << QByteArray(R"({"status": 0, "localized_name": "صندوق"})") << "asset debit 0 cur-old صندوق صندوق";
        QTest::newRow("currency null") << QByteArray(R"({"nature": "credit", "currency_id": "null"})") << "asset credit 1 - 1000 -";
        QTest::newRow("currency not pulled") << QByteArray(R"({"currency_id": 404})") << "asset debit 1 cur-old 1000 -";
        QTest::newRow("known currency") << QByteArray(R"({"currency_id": "44"})") << "asset debit 1 cur-usd 1000 -";
    }

    void anAccountIsStoredAsTheServerSendsIt()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, stored);

        f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol) VALUES ('cur-usd', '44', 'USD', '$')"));
        account(QStringLiteral("a-1"), QStringLiteral("7"), QStringLiteral("1000"), {{"currency", "cur-old"}});
        Json row = *parseJson(server);
        row["id"] = 7;
        row["code"] = "1000";
        answerTree(Json::array({row}));

        f.pull(f.service()->syncAccounts());
        QCOMPARE(f.column(QStringLiteral("SELECT type || ' ' || nature || ' ' || active || ' ' || COALESCE(currency_id, '-') || ' ' || "
                                         "name || ' ' || COALESCE(name_ar, '-') FROM accounts")),
                 QStringList{stored});
    }

    // ---- cost centres ----

    // A parent is linked when it was stored before its child; a child listed before its new parent
    // is linked by a later pull that lists it again.
    void aCostCentreIsLinkedToAParentStoredBeforeIt()
    {
        EntityStore &centers = f.store(QStringLiteral("cost_centers"));
        const Json child = centers.create({{"name", "Branch A"}, {"parent_id", 1001}, {"is_active", true}});
        const Json parent = centers.create({{"name", "Head office"}, {"code", "HO"}, {"is_active", 1}});
        const Json second = centers.create({{"name", "Branch B"}, {"parent_id", parent["id"]}});
        QCOMPARE(plainText(parent["id"]), QStringLiteral("1001"));

        DebugLogCapture capture;
        f.pull(f.service()->syncCostCenters());
        const QString query = QStringLiteral("SELECT c.name || ' ' || c.code || ' ' || COALESCE(p.name, '-') || ' ' || c.is_active "
                                             "FROM cost_centers c LEFT JOIN cost_centers p ON p.id = c.parent_id ORDER BY c.name");
        // A centre the answer gives no "is_active" is active, as a new centre is.
        QCOMPARE(f.column(query), (QStringList{"Branch A 1000 - 1", "Branch B 1002 Head office 1", "Head office HO - 1"}));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 3 cost centers")));
        QCOMPARE(f.cursor(QStringLiteral("cost_centers")), std::optional<QString>(plainText(second["updated_at"])));

        centers.update(child["id"].get<qint64>(), {{"code", "BA"}});
        f.pull(f.service()->syncCostCenters());
        QCOMPARE(f.column(query), (QStringList{"Branch A BA Head office 1", "Branch B 1002 Head office 1", "Head office HO - 1"}));
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM cost_centers")), QStringList{"3"});
        const auto asked = f.tenant().requestsTo(QStringLiteral("/api/v1/cost-centers/list"));
        QCOMPARE(asked.last().query.queryItemValue(QStringLiteral("updated_since"), QUrl::FullyDecoded), plainText(second["updated_at"]));
    }

    void aCostCentreIsStoredAsTheServerSendsIt_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("stored"); // name|name_ar|type|sort_order|is_active

        // An answer without "is_active" leaves the centre as active as the device holds it; one
        // that says it is off, or says it in a form that is no flag, decides.
        QTest::newRow("both languages") << QByteArray(R"({"name": {"en": "Sales", "ar": "المبيعات"}, "sort_order": "3"})")
                                        << "Sales|المبيعات|cost_center|3|1";
        QTest::newRow("Arabic only") << QByteArray(R"({"name": {"ar": "المبيعات"}, "sort_order": 2.5, "type": "profit_center", "is_active": false})")
                                     << "المبيعات|المبيعات|profit_center|0|0";
        QTest::newRow("no name") << QByteArray(R"({"sort_order": 2.0, "is_active": "1"})") << "1000|<null>|cost_center|0|1";
        QTest::newRow("number as name") << QByteArray(R"({"name": 12, "sort_order": 4, "is_active": 1})") << "1000|<null>|cost_center|4|1";
    }

    void aCostCentreIsStoredAsTheServerSendsIt()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, stored);

        // An active centre of the same server id: the pull's values win, is_active included.
        f.exec(QStringLiteral("INSERT INTO cost_centers (id, server_id, name, name_ar, code, is_active) VALUES ('cc-1', '1000', 'Old', 'قديم', 'C', 1)"));
        f.store(QStringLiteral("cost_centers")).create(*parseJson(server));

        f.pull(f.service()->syncCostCenters());
        QCOMPARE(f.column(QStringLiteral("SELECT name || '|' || COALESCE(name_ar, '<null>') || '|' || type || '|' || sort_order || '|' || is_active "
                                         "FROM cost_centers WHERE id = 'cc-1'")),
                 QStringList{stored});
    }

    // A failed cost-centre request is logged and ends the pull normally; the next one asks with the
    // same cursor.
    void aFailedCostCentreRequestIsOnlyLogged_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }

    void aFailedCostCentreRequestIsOnlyLogged()
    {
        QFETCH(int, status);

        QVERIFY(f.setCursor(QStringLiteral("cost_centers"), QStringLiteral("2026-01-01T00:00:00Z")));
        f.store(QStringLiteral("cost_centers")).create({{"name", "Sales"}});
        f.tenant().failNext(InjectedFailure::withStatus(status), QStringLiteral("/api/v1/cost-centers/list"));

        DebugLogCapture capture;
        f.pull(f.service()->syncCostCenters());
        QVERIFY(!capture.lines().filter(QStringLiteral("DataSync: cost center sync failed: ")).isEmpty());
        QCOMPARE(f.column(QStringLiteral("SELECT COUNT(*) FROM cost_centers")), QStringList{"0"});
        QCOMPARE(f.cursor(QStringLiteral("cost_centers")), std::optional<QString>(QStringLiteral("2026-01-01T00:00:00Z")));
    }
};

VELMORA_TEST_GUILESS_MAIN(MoneyPullTest)
#include "tst_money_pull.moc"
